#pragma once

#include "platform/DefaultsStore.h"

#include <QString>
#include <memory>

class QSettings;

namespace velmora::desktop {

// Settings in an INI file ($XDG_CONFIG_HOME/velmora/velmora.conf). Registered defaults stay in
// memory; every assignment is written to disk at once. A file that cannot be parsed is set aside
// (renamed with a ".corrupt" suffix, so nothing the user had is destroyed) and reads as empty.
class X11Defaults : public DefaultsStore {
public:
    // `path` is the INI file; the folder is created when a value is first written.
    explicit X11Defaults(const QString& path);
    ~X11Defaults() override;
    // $XDG_CONFIG_HOME/velmora/velmora.conf, with ~/.config when XDG_CONFIG_HOME is unset.
    static QString standardPath();

    void registerDefaults(const QVariantMap& defaults) override;
    bool boolForKey(const QString& key) const override;
    double doubleForKey(const QString& key) const override;
    std::optional<QByteArray> dataForKey(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    void setDouble(const QString& key, double value) override;
    void setData(const QString& key, const QByteArray& value) override;

    // Whether the last write reached the disk.
    bool lastWriteSucceeded() const { return lastWriteOk_; }

private:
    void write(const QString& key, const QVariant& value);

    QString path_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
    bool lastWriteOk_ = true;
};

} // namespace velmora::desktop

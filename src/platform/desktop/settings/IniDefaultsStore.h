#pragma once

#include "platform/DefaultsStore.h"

#include "platform/desktop/settings/SettingsText.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace velmora::desktop {

// Settings in an INI file ($XDG_CONFIG_HOME/velmora/velmora.conf). Registered defaults stay in
// memory; every assignment is written to disk at once, in one step. Only Velmora's own keys are
// read, as plain text or bytes: nothing in the file is ever handed to a type deserialiser.
// A regular file that is not a settings file (unparseable, too large, or without a single key of
// ours) is set aside (renamed with a ".corrupt" suffix, so nothing the user had is destroyed) and
// reads as empty. Anything else at the path (a FIFO, a device, a folder, an unreadable file) is
// left exactly as it is: the defaults are used and this session's changes stay in memory.
class IniDefaultsStore : public DefaultsStore {
public:
    // `path` is the INI file; the folder is created when a value is first written.
    explicit IniDefaultsStore(const QString& path);
    // No settings file of ours is ever this large; reading stops here.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;
    ~IniDefaultsStore() override;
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
    void load();
    void write(const QString& key, const QVariant& value);
    QVariant stored(const QString& key) const { return values_.value(key); }

    QString path_;
    QStringList knownKeys_;
    QVariantMap values_;
    std::vector<settings::SettingsText::ForeignLine> foreign_;
    QVariantMap registered_;
    // False when the path holds something that must not be replaced.
    bool saving_ = true;
    bool lastWriteOk_ = true;
};

} // namespace velmora::desktop

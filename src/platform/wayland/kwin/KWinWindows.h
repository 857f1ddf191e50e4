#pragma once

#include "platform/wayland/WaylandWindowList.h"
#include "platform/wayland/kwin/KWinReport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <functional>
#include <vector>

namespace velmora::wayland {

// KWin's windows, Wayland and Xwayland alike, as a script we load into KWin reports them. KWin
// sends news of every change itself, so nothing is polled. The script is written to a private file
// in `runtimeDir`, loaded and run over D-Bus, and unloaded again when this goes.
class KWinWindows : public QObject, protected QDBusContext, public WaylandWindowList {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.KWinWindows")

public:
    static constexpr const char* kService = "org.kde.KWin";

    KWinWindows(QDBusConnection bus, QString runtimeDir);
    ~KWinWindows() override;

    // Loads the script into KWin, once; whether it runs there.
    bool available();

    const std::vector<WaylandView>& views() override;
    bool exists(std::int64_t id) override;
    void watch(std::function<void()> changed) override;

public Q_SLOTS:
    // What the script calls. Only KWin may: a report from anyone else is dropped.
    Q_SCRIPTABLE void report(const QString& json);

private:
    bool load();
    void unload();
    bool fromKWin();

    QDBusConnection bus_;
    QString runtimeDir_;
    QString pluginName_;
    QString kwinOwner_;
    KWinReportReader reader_;
    std::vector<WaylandView> views_;
    std::function<void()> changed_;
    bool tried_ = false;
    bool loaded_ = false;
};

} // namespace velmora::wayland

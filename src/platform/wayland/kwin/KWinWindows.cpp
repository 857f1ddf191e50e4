/*
 * Runs a script inside KWin and keeps the latest window list it sends back. available() does the
 * setup: it exports this object on the bus, writes the script to a file, and has KWin load and run
 * it. From then on report() receives each list over D-Bus, checks the sender, lets reader_ turn
 * the text into views with stable ids, and calls the watcher if something relevant changed.
 * views() and exists() answer from the last accepted report without asking KWin.
 */
#include "platform/wayland/kwin/KWinWindows.h"

#include "platform/wayland/kwin/KWinScript.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>

namespace velmora::wayland {

namespace {

// Used both to register the object and as the script's target, so the two cannot drift apart.
const QString kObjectPath = QStringLiteral("/org/velmora/KWinWindows");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");
constexpr int kCallTimeoutMs = 3000;

// Compares in order, so a mere restacking counts as a change. The pid and appId are not compared:
// a report differing only there replaces views_ without calling the watcher.
bool sameViews(const std::vector<WaylandView>& a, const std::vector<WaylandView>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const WaylandView& x, const WaylandView& y) {
        return x.id == y.id && x.rect == y.rect && x.visible == y.visible && x.name == y.name &&
               x.xWindow == y.xWindow;
    });
}

} // namespace

// The process id in the plugin name keeps two running instances from unloading each other's
// script. Nothing touches the bus until available() is called.
KWinWindows::KWinWindows(QDBusConnection bus, QString runtimeDir)
    : bus_(std::move(bus)), runtimeDir_(std::move(runtimeDir)),
      pluginName_(QStringLiteral("velmora-windows-%1").arg(QCoreApplication::applicationPid())) {}

KWinWindows::~KWinWindows() {
    // load() undoes its own steps when it fails, so there is something to take down only after a
    // success.
    if (!loaded_)
        return;
    // The script goes first, so it stops sending before the object it calls disappears.
    unload();
    bus_.unregisterObject(kObjectPath);
}

bool KWinWindows::available() {
    // A failure is remembered as well: later calls return false without repeating the blocking
    // D-Bus calls.
    if (!tried_) {
        tried_ = true;
        loaded_ = load();
    }
    return loaded_;
}

// Each failing step after registerObject must unregister the object again, because the destructor
// skips cleanup when loaded_ is false.
bool KWinWindows::load() {
    if (!bus_.isConnected() || runtimeDir_.isEmpty())
        return false;
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(QString::fromLatin1(kService));
    if (!owner.isValid())
        return false;
    kwinOwner_ = owner.value();
    // Registered before the script runs, since the script sends its first report at once. Only
    // slots marked Q_SCRIPTABLE are exported, which here means report().
    if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;

    // KWin reads the script from a file: a private one (0600, unpredictable name) in our own
    // folder, so nobody can swap its text for theirs before KWin reads it.
    QTemporaryFile file(QDir(runtimeDir_).filePath(QStringLiteral("kwin-windows-XXXXXX.js")));
    // The interface and method names must match the Q_CLASSINFO entry and the slot's name, or the
    // calls would not reach report().
    const QString script =
        kwinReportScript({bus_.baseService(), kObjectPath, QStringLiteral("org.velmora.KWinWindows"),
                          QStringLiteral("report")});
    // The flush matters because KWin opens the file by name and would not see text still in this
    // process's buffer.
    if (!file.open() || file.write(script.toUtf8()) < 0 || !file.flush()) {
        bus_.unregisterObject(kObjectPath);
        return false;
    }

    // A script of ours left from an earlier run of this process id would block the name.
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QStringLiteral("/Scripting"),
                                       kScripting, QStringLiteral("unloadScript"));
    call << pluginName_;
    // The result is ignored: having no such script to unload is the normal case.
    bus_.call(call, QDBus::Block, kCallTimeoutMs);

    call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QStringLiteral("/Scripting"),
                                          kScripting, QStringLiteral("loadScript"));
    call << file.fileName() << pluginName_;
    const QDBusReply<int> id = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (!id.isValid() || id.value() < 0) {
        bus_.unregisterObject(kObjectPath);
        return false;
    }
    // KWin 5.27 puts the script at /<id>, Plasma 6 at /Scripting/Script<id>. run() reads the file
    // before it answers, so the file goes when this returns.
    for (const QString& path :
         {QStringLiteral("/Scripting/Script%1").arg(id.value()), QStringLiteral("/%1").arg(id.value())}) {
        // With id 3 this tries /Scripting/Script3, then /3; an error reply from the first just
        // moves on to the second.
        const QDBusMessage run =
            QDBusMessage::createMethodCall(QString::fromLatin1(kService), path,
                                           QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
        if (bus_.call(run, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    // Loaded but not started at either path, so the script is removed to leave the name free.
    unload();
    bus_.unregisterObject(kObjectPath);
    return false;
}

void KWinWindows::unload() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QStringLiteral("/Scripting"),
                                       kScripting, QStringLiteral("unloadScript"));
    call << pluginName_;
    bus_.call(call, QDBus::Block, kCallTimeoutMs);
}

// The reference stays valid, but its contents are replaced by the next accepted report.
const std::vector<WaylandView>& KWinWindows::views() {
    return views_;
}

// Minimised windows and those on other desktops are still reported, with visible false, so they
// are found here too.
bool KWinWindows::exists(std::int64_t id) {
    return std::any_of(views_.begin(), views_.end(), [id](const WaylandView& v) { return v.id == id; });
}

void KWinWindows::watch(std::function<void()> changed) {
    changed_ = std::move(changed);
}

// Compares the caller's unique bus name with the remembered owner of KWin's service, and looks the
// owner up again on a mismatch. If KWin was :1.20 and now calls as :1.95, the first comparison
// fails, the lookup stores :1.95 and the second succeeds.
bool KWinWindows::fromKWin() {
    if (!calledFromDBus())
        return false;
    const QString sender = message().service();
    if (sender == kwinOwner_ && !sender.isEmpty())
        return true;
    // KWin may have restarted under a new unique name: ask the bus once more.
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(QString::fromLatin1(kService));
    // Without an owner the name becomes empty, and the isEmpty test keeps an empty sender from
    // matching it.
    kwinOwner_ = owner.isValid() ? owner.value() : QString();
    return sender == kwinOwner_ && !sender.isEmpty();
}

void KWinWindows::report(const QString& json) {
    if (!fromKWin()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only KWin reports windows"));
        return;
    }
    std::optional<std::vector<WaylandView>> views = reader_.read(json.toUtf8());
    // Text that is not a report leaves the previous views in place.
    if (!views)
        return;
    const bool changed = !sameViews(views_, *views);
    // Stored before the watcher is called, so a watcher that reads views() gets the new list; the
    // comparison has to come earlier, while the old one still exists.
    views_ = std::move(*views);
    if (changed && changed_)
        changed_();
}

} // namespace velmora::wayland

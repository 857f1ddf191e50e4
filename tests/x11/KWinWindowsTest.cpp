// KWin's window list: the script we load into KWin, run against stand-ins for both of KWin's
// scripting interfaces (5.27 and Plasma 6); the reading of its reports; and the D-Bus round trip
// against a stand-in KWin on a private bus, which alone may report.
#include "PrivateBus.h"
#include "platform/wayland/kwin/KWinWindows.h"
#include "platform/wayland/MergedWindowServer.h"
#include "platform/wayland/kwin/KWinReport.h"
#include "platform/wayland/kwin/KWinScript.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

using namespace velmora;
using namespace velmora::wayland;

namespace {

// Handles events in slices of up to 5 ms, so D-Bus replies and calls to this thread get delivered
// while it waits. The condition is asked once more at the end, so one that comes true in the last
// slice still counts.
bool spinUntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A workspace as KWin 5.27 or Plasma 6 shows it to scripts: signals are objects with connect(), and
// fire() stands in for KWin emitting them. Three windows: Wayland "editor" (stacked 2), Xwayland
// "xterm" (stacked 1, X id 0x400001), a Wayland panel (not a normal window). calls[] collects what
// the script hands to callDBus.
constexpr const char* kWorkspace = R"JS(
var calls = [];
function callDBus() { calls.push(Array.prototype.slice.call(arguments)); }
function Signal() {
    var slots = [];
    return { connect: function (f) { slots.push(f); }, fire: function (a) { slots.forEach(function (f) { f(a); }); } };
}
var plasma6 = PLASMA6;
var desk1 = { id: "d1" }, desk2 = { id: "d2" };
function makeWindow(uuid, cls, wid, x, stack, normal) {
    var w = { internalId: uuid, resourceClass: cls, caption: cls + " title", pid: 40 + stack, windowId: wid,
              frameGeometry: { x: x, y: 20.5, width: 300, height: 200 }, stackingOrder: stack,
              normalWindow: normal, minimized: false, managed: true, deleted: false, activities: [] };
    ["frameGeometryChanged", "captionChanged", "minimizedChanged", "stackingOrderChanged",
     plasma6 ? "desktopsChanged" : "desktopChanged"].forEach(function (s) { w[s] = Signal(); });
    if (plasma6) w.desktops = [desk1]; else w.desktop = 1;
    return w;
}
var all = [makeWindow("{e}", "editor", plasma6 ? undefined : 0, 10, 2, true),
           makeWindow("{x}", "xterm", 0x400001, 500, 1, true),
           makeWindow("{p}", "panel", 0, 0, 3, false)];
var workspace = { currentActivity: "", currentDesktop: plasma6 ? desk1 : 1,
                  currentDesktopChanged: Signal(), stackingOrderChanged: Signal() };
if (plasma6) {
    // Plasma 6 lists the stacking order itself; the windows' own places are then only the test's.
    Object.defineProperty(workspace, "stackingOrder", { get: function () {
        return all.slice().sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });
    } });
    workspace.windowList = function () { return all.slice(); };
    workspace.windowAdded = Signal(); workspace.windowRemoved = Signal();
} else {
    workspace.clientList = function () { return all.slice(); };
    workspace.clientAdded = Signal(); workspace.clientRemoved = Signal();
}
function lastReport() { return calls[calls.length - 1][4]; }
)JS";

// Runs the real report script in a JavaScript engine against the fake workspace, once for each of
// the two scripting interfaces; the parameter is true for Plasma 6. Changes are made in
// JavaScript, and what the script then sends is parsed by the real reader, so script and reader
// are tested together.
class KWinScriptApis : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The replacement is case-sensitive: only the placeholder in capitals changes, not the
        // variable plasma6 beside it. The workspace has to be in place before the script runs,
        // since the script works on its globals.
        engine.evaluate(QString::fromUtf8(kWorkspace)
                            .replace(QStringLiteral("PLASMA6"),
                                     GetParam() ? QStringLiteral("true") : QStringLiteral("false")));
        // These four strings return as the first four arguments of callDBus, and the JSON report
        // is the fifth, which lastReport() picks out as index 4.
        const QJSValue result =
            engine.evaluate(kwinReportScript({QStringLiteral(":1.7"), QStringLiteral("/p"),
                                              QStringLiteral("org.i"), QStringLiteral("report")}));
        ASSERT_FALSE(result.isError()) << result.toString().toStdString();
    }
    // Runs `js`, then reads the last report the script sent.
    std::vector<WaylandView> after(const char* js) {
        // An empty `js` changes nothing, so the latest report is simply read again.
        const QJSValue result = engine.evaluate(QString::fromUtf8(js));
        EXPECT_FALSE(result.isError()) << result.toString().toStdString();
        const std::optional<std::vector<WaylandView>> views =
            reader.read(engine.evaluate(QStringLiteral("lastReport()")).toString().toUtf8());
        EXPECT_TRUE(views);
        return views.value_or(std::vector<WaylandView>{});
    }
    QJSEngine engine;
    // One reader serves the whole test, as window numbers must stay the same from one report to
    // the next.
    KWinReportReader reader;
};

INSTANTIATE_TEST_SUITE_P(, KWinScriptApis, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Plasma6" : "KWin5"; });

TEST_P(KWinScriptApis, ReportsEveryChangeOfTheWindowsToOurObject) {
    // calls[0] is the report the script sends on loading, before any signal has fired.
    EXPECT_EQ(engine.evaluate(QStringLiteral("calls[0].slice(0, 4).join(' ')")).toString(),
              QStringLiteral(":1.7 /p org.i report"));
    std::vector<WaylandView> views = after("");
    ASSERT_EQ(views.size(), 2u) << "the panel is no ordinary window";
    EXPECT_EQ(views[0].appId, QStringLiteral("editor")); // front first
    // This window has windowId undefined under Plasma 6 and 0 under 5.27; both must come out as 0,
    // meaning no X window.
    EXPECT_EQ(views[0].xWindow, 0u);
    EXPECT_EQ(views[0].name, QStringLiteral("editor title"));
    // makeWindow sets the pid to 40 plus the stacking place, here 40 + 2.
    EXPECT_EQ(views[0].pid, 42);
    // The window spans 20.5 to 220.5 vertically. The top goes down to 20 and the bottom up to 221,
    // which gives a height of 201.
    EXPECT_EQ(views[0].rect, QRect(10, 20, 300, 201)) << "fractional edges go outward";
    EXPECT_TRUE(views[0].visible);
    EXPECT_EQ(views[1].xWindow, 0x400001u);
    const std::int64_t editor = views[0].id;

    views = after("all[0].frameGeometry = {x: 700, y: 40, width: 300, height: 200}; "
                  "all[0].frameGeometryChanged.fire();");
    EXPECT_EQ(views[0].rect, QRect(700, 40, 300, 200));
    EXPECT_EQ(views[0].id, editor) << "a window keeps its number";

    // Place 0 puts the editor behind xterm, which has 1, so from here on the editor is views[1].
    views = after("all[0].stackingOrder = 0; all[0].stackingOrderChanged.fire();");
    EXPECT_EQ(views[0].appId, QStringLiteral("xterm"));

    views = after("all[0].caption = 'renamed'; all[0].captionChanged.fire();");
    EXPECT_EQ(views[1].name, QStringLiteral("renamed"));

    views = after("all[0].minimized = true; all[0].minimizedChanged.fire();");
    // A minimised window stays in the report and keeps its place; only its visible flag changes.
    EXPECT_FALSE(views[1].visible);
    views = after("all[0].minimized = false; all[0].minimizedChanged.fire();");
    EXPECT_TRUE(views[1].visible);

    // Only the shown desktop changes here. The editor is still on the first one, so it must turn
    // invisible without any signal of its own.
    views = after("workspace.currentDesktop = plasma6 ? desk2 : 2; workspace.currentDesktopChanged.fire();");
    EXPECT_FALSE(views[1].visible) << "on another desktop";
    views = after("if (plasma6) all[0].desktops = [desk2]; else all[0].desktop = 2;"
                  "(plasma6 ? all[0].desktopsChanged : all[0].desktopChanged).fire();");
    EXPECT_TRUE(views[1].visible) << "moved to the shown desktop";

    // The two interfaces say "on every desktop" differently: 5.27 with desktop -1, Plasma 6 with
    // an empty list. Place 9 puts the new window in front of the others.
    views = after(
        "var w = makeWindow('{n}', 'new', 0, 5, 9, true); if (!plasma6) w.desktop = -1; else w.desktops = [];"
        "all.push(w); (plasma6 ? workspace.windowAdded : workspace.clientAdded).fire(w);");
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].appId, QStringLiteral("new"));
    EXPECT_TRUE(views[0].visible) << "on every desktop";
    after("all[3].frameGeometry = {x: 1, y: 2, width: 3, height: 4}; all[3].frameGeometryChanged.fire();");
    // Had the script not connected to the signals of a window added later, the last report would
    // still give its first position, x 5.
    EXPECT_EQ(after("").at(0).rect, QRect(1, 2, 3, 4)) << "a new window is watched too";

    // KWin still lists a window while it tells of its removal.
    views = after("(plasma6 ? workspace.windowRemoved : workspace.clientRemoved).fire(all[0]);");
    // The removed window is still in all[], so the script itself has to leave it out; xterm and
    // the new window remain.
    EXPECT_EQ(views.size(), 2u);
    EXPECT_TRUE(
        std::none_of(views.begin(), views.end(), [&](const WaylandView& v) { return v.id == editor; }));
}

TEST(KWinReport, EntriesThatAreNotWindowsAreLeftOutAndTextThatIsNoReportIsRefused) {
    KWinReportReader reader;
    // A report must be an object whose "windows" is an array; anything else gives no value at all,
    // which is not the same as an empty list.
    for (const char* text : {"", "not json", "[]", R"({"windows":{}})", R"({"other":[]})"})
        EXPECT_FALSE(reader.read(text)) << text;
    // The entries after the first fail in turn by a missing id, a position given as text, a
    // negative width and a coordinate out of range. {e} is kept because only its optional fields
    // are wrong. Then come a second {a} and two values that are not objects.
    const auto views = reader.read(R"({"windows":[
        {"id":"{a}","x":0,"y":0,"width":10,"height":10,"stack":1},
        {"x":0,"y":0,"width":10,"height":10},
        {"id":"{b}","x":"0","y":0,"width":10,"height":10},
        {"id":"{c}","x":0,"y":0,"width":-5,"height":10},
        {"id":"{d}","x":1e9,"y":0,"width":10,"height":10},
        {"id":"{e}","x":0,"y":0,"width":10,"height":10,"x11":-3,"pid":"x","caption":7},
        {"id":"{a}","x":5,"y":5,"width":10,"height":10,"stack":0},
        7, null]})");
    ASSERT_TRUE(views);
    // Only {a} and {e} survive: one bad entry costs itself, not the whole report.
    ASSERT_EQ(views->size(), 2u);
    // The first {a} has stack 1 and the second 0, so the one at 0,0 is in front and wins over the
    // one at 5,5.
    EXPECT_EQ(views->at(0).rect, QRect(0, 0, 10, 10)) << "a window reported twice counts once, the front one";
    // Optional fields that make no sense fall back instead of dropping the window: X id -3 and pid
    // "x" become 0, and the caption 7 becomes empty.
    EXPECT_EQ(views->at(1).xWindow, 0u);
    EXPECT_EQ(views->at(1).pid, 0);
    EXPECT_TRUE(views->at(1).name.isEmpty());
    // {e} does not say whether it is shown, and that counts as not shown.
    EXPECT_FALSE(views->at(1).visible);
    // Closed windows give their numbers back; living ones keep theirs.
    const std::int64_t a = views->at(0).id;
    const auto later = reader.read(R"({"windows":[{"id":"{f}","x":0,"y":0,"width":1,"height":1},
                                                  {"id":"{a}","x":0,"y":0,"width":1,"height":1}]})");
    EXPECT_EQ(later->at(1).id, a);
    // {f} appears in the same report that drops {e}, and must not take over its number at once, or
    // one window could be mistaken for the other.
    EXPECT_NE(later->at(0).id, views->at(1).id);
}

// A KWin of our own on the bus, in a thread of its own: our list calls KWin synchronously.
class FakeKWin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")

public Q_SLOTS:
    // The returned 4 is the script's id, and the test puts the script object at the matching path
    // /4.
    Q_SCRIPTABLE int loadScript(const QString& path, const QString& name) {
        std::lock_guard lock(mutex);
        scriptPath = path;
        pluginName = name;
        return 4;
    }
    Q_SCRIPTABLE bool unloadScript(const QString& name) {
        std::lock_guard lock(mutex);
        // Every call is noted, even for a name that was not loaded, so the test can count the
        // calls at the end.
        unloaded << name;
        return true;
    }

public:
    // Guards the fields below: the slots write them in KWin's thread while the test reads them in
    // the main one.
    std::mutex mutex;
    QString scriptPath, pluginName, scriptText;
    QFileDevice::Permissions permissions;
    QStringList unloaded;
};

// What KWin 5.27 puts at /<id>: the loaded script, which reads its file when run.
class FakeScript : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")

public:
    // Keeps no results of its own; what run() finds goes into the FakeKWin, under that object's
    // mutex.
    explicit FakeScript(FakeKWin& kwin) : kwin_(kwin) {}

public Q_SLOTS:
    Q_SCRIPTABLE void run() {
        std::lock_guard lock(kwin_.mutex);
        QFile file(kwin_.scriptPath);
        // Rights and text are recorded while the script runs, because the file is expected to be
        // gone by the time the test looks.
        kwin_.permissions = file.permissions();
        if (file.open(QIODevice::ReadOnly))
            kwin_.scriptText = QString::fromUtf8(file.readAll());
    }

private:
    FakeKWin& kwin_;
};

// Builds the call KWin's script would make, with the JSON as its only argument. The sender is
// whichever connection sends it, so the same message can come from KWin or from the impostor.
QDBusMessage reportCall(const QString& to, const QString& json) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(to, QStringLiteral("/org/velmora/KWinWindows"),
                                       QStringLiteral("org.velmora.KWinWindows"), QStringLiteral("report"));
    call << json;
    return call;
}

// The X11 side of the merged list, with fixed contents. It drops the change callback and knows no
// window in windowExists, so any news or existing window the test sees must come from KWin's side.
class FixedWindows : public WindowServer {
public:
    std::optional<std::vector<WindowEntry>> onScreenWindows() const override { return list; }
    bool windowExists(std::uint32_t) const override { return false; }
    bool watchChanges(std::function<void()>) override { return true; }
    std::vector<WindowEntry> list;
};

} // namespace

// Follows one KWinWindows through its life on a private bus: loading the script, refusing a
// stranger's report, taking KWin's, merging it with the X11 list, seeing windows close and
// unloading.
TEST(KWinWindows, LoadsItsScriptPrivatelyTakesReportsFromKWinAloneAndUnloadsAtTheEnd) {
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon here";
    QThread kwinThread;
    kwinThread.start();
    FakeKWin kwin;
    FakeScript script(kwin);
    // Moved before they are registered, so calls to them run in KWin's thread. In the main thread
    // they could not answer while our own synchronous call blocks it.
    kwin.moveToThread(&kwinThread);
    script.moveToThread(&kwinThread);
    QDBusConnection kwinBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("kwin"));
    ASSERT_TRUE(
        kwinBus.registerObject(QStringLiteral("/Scripting"), &kwin, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(
        kwinBus.registerObject(QStringLiteral("/4"), &script, QDBusConnection::ExportScriptableSlots));
    // The name is claimed last, so whoever finds KWin on the bus also finds its objects ready.
    ASSERT_TRUE(kwinBus.registerService(QStringLiteral("org.kde.KWin")));
    QDBusConnection impostor = QDBusConnection::connectToBus(bus.address, QStringLiteral("impostor"));
    QTemporaryDir runtime;
    // Both outlive the block below: at its end `windows` is destroyed, and the unloading is
    // checked afterwards.
    QString ourName, pluginName;
    {
        QDBusConnection ours = QDBusConnection::connectToBus(bus.address, QStringLiteral("ours"));
        ourName = ours.baseService();
        // Load and run must both be finished when this returns, as the checks below look at their
        // results without waiting.
        KWinWindows windows(ours, runtime.path());
        ASSERT_TRUE(windows.available());
        {
            std::lock_guard lock(kwin.mutex);
            pluginName = kwin.pluginName;
            EXPECT_TRUE(kwin.scriptPath.startsWith(runtime.path() + u'/')) << kwin.scriptPath.toStdString();
            // Read and write for the owner alone. Qt reports the owner's rights a second time as
            // the current user's, hence four flags for two rights.
            EXPECT_EQ(kwin.permissions, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
            EXPECT_TRUE(kwin.scriptText.contains(ourName)) << "the script reports to us";
            EXPECT_FALSE(QFileInfo::exists(kwin.scriptPath)) << "the file goes once KWin has read it";
        }
        FixedWindows x11;
        // 0x400001 is 4194305, the x11 value of {x} in the report below, so both sides speak of
        // the same window.
        x11.list = {{{WindowKey::number, 0x400001u}}};
        MergedWindowServer merged(x11, windows, [](const QRect& r) { return QRectF(r); });
        int news = 0;
        merged.watchChanges([&] { ++news; });

        const QString report = QStringLiteral(R"({"windows":[
            {"id":"{x}","x11":4194305,"x":0,"y":0,"width":9,"height":9,"stack":3,"shown":true},
            {"id":"{e}","class":"editor","x":10,"y":20,"width":300,"height":200,"stack":2,"shown":true},
            {"id":"{m}","class":"min","x":10,"y":20,"width":300,"height":200,"stack":1,"shown":false}]})");
        // Anyone else on the bus is turned away, and changes nothing.
        QDBusPendingCall refused = impostor.asyncCall(reportCall(ourName, report));
        // Our object is served by this very thread, so the call is sent without blocking and
        // events are handled until the answer is there.
        ASSERT_TRUE(spinUntil([&] { return refused.isFinished(); }));
        EXPECT_TRUE(refused.isError());
        EXPECT_EQ(refused.error().type(), QDBusError::AccessDenied);
        EXPECT_TRUE(windows.views().empty());

        QDBusPendingCall taken = kwinBus.asyncCall(reportCall(ourName, report));
        // The reply and the change notice are separate, so both are waited for.
        ASSERT_TRUE(spinUntil([&] { return taken.isFinished() && news > 0; }));
        EXPECT_FALSE(taken.isError()) << taken.error().message().toStdString();
        const auto list = merged.onScreenWindows();
        ASSERT_EQ(list->size(), 2u) << "the minimised window is off screen";
        EXPECT_EQ(list->at(0).value(WindowKey::number).toUInt(), 0x400001u) << "KWin's order, X window first";
        const std::uint32_t editor = list->at(1).value(WindowKey::number).toUInt();
        // The bit sets the numbers given to Wayland windows apart from X window ids, as both share
        // one list.
        EXPECT_TRUE(editor & MergedWindowServer::kWaylandBit);
        EXPECT_EQ(list->at(1).value(WindowKey::ownerName).toString(), QStringLiteral("editor"));
        // views() also holds hidden windows, front first, so index 2 is {m}, with the lowest
        // stack. Its number in the merged list is built by hand, because it is absent from
        // onScreenWindows().
        const std::uint32_t minimised =
            MergedWindowServer::kWaylandBit | static_cast<std::uint32_t>(windows.views()[2].id);
        // Off screen is not gone: a minimised window still exists until a report leaves it out.
        EXPECT_TRUE(merged.windowExists(minimised));

        // Closed.
        QDBusPendingCall closed = kwinBus.asyncCall(reportCall(ourName, QStringLiteral(R"({"windows":[]})")));
        ASSERT_TRUE(spinUntil([&] { return closed.isFinished() && news > 1; }));
        EXPECT_FALSE(merged.windowExists(editor));
        EXPECT_FALSE(merged.windowExists(minimised));
        // The callback refers to `news`, which is destroyed before `merged`, so it is taken away
        // first.
        merged.watchChanges({});
    }
    {
        std::lock_guard lock(kwin.mutex);
        EXPECT_EQ(kwin.unloaded.count(pluginName), 2) << "once in case of an earlier run, once at the end";
    }
    QThread* main = QThread::currentThread();
    // A QObject can be moved only from the thread it lives in, so this runs in KWin's thread. The
    // call blocks until both objects are back in the main thread, where they are destroyed.
    QMetaObject::invokeMethod(
        &kwin,
        [&] {
            kwin.moveToThread(main);
            script.moveToThread(main);
        },
        Qt::BlockingQueuedConnection);
    kwinThread.quit();
    // A QThread must have finished before its object is destroyed, so the test waits here.
    kwinThread.wait();
}

#include "KWinWindowsTest.moc"

/*
 * Builds the JavaScript that runs inside KWin and sends window reports over D-Bus. The script
 * hooks its handlers to workspace and window signals, then reports once so the receiver has a
 * first list without waiting for a change. Each report carries the full list of windows rather
 * than a difference, so a later one replaces an earlier one. On removal the closing window is held
 * in gone while the report is built, because KWin may still list it then. Signals a KWin version
 * lacks are skipped by on().
 */
#include "platform/wayland/kwin/KWinScript.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmora::wayland {

namespace {

// The script proper. KWin 5.27 and Plasma 6 name the same things differently; every name is looked
// up before use so one text serves both. `TARGET` becomes [service, path, interface, method].
constexpr const char* kScript = R"JS((function () {
var target = TARGET;
var plasma6 = typeof workspace.windowList === "function";
function windows() { return plasma6 ? workspace.windowList() : workspace.clientList(); }
function on(object, signal, slot) {
    if (object && object[signal] && typeof object[signal].connect === "function")
        object[signal].connect(slot);
}
var gone = null;

function onCurrentDesktop(w) {
    if (w.onAllDesktops)
        return true;
    var current = workspace.currentDesktop;
    if (typeof current === "number") // KWin 5: desktops are numbers, -1 is all of them
        return w.desktop === current || w.desktop === -1;
    var desktops = w.desktops || [];
    for (var i = 0; i < desktops.length; ++i)
        if (desktops[i] === current || (current && desktops[i].id === current.id))
            return true;
    return desktops.length === 0;
}
function onCurrentActivity(w) {
    var activities = w.activities || [];
    return activities.length === 0 || activities.indexOf(workspace.currentActivity) >= 0;
}
function listed(w) {
    return w && w !== gone && !w.deleted && (w.managed === undefined || w.managed) &&
           (w.normalWindow || w.dialog || w.utility);
}
// Plasma 6 gives the whole stacking order (bottom to top); KWin 5.27 each window's place in it.
function stackOf(w, order) {
    var place = order ? order.indexOf(w) : -1;
    return place >= 0 ? place : Number(w.stackingOrder || 0);
}
function entry(w, order) {
    var g = w.frameGeometry;
    return {
        id: String(w.internalId),
        x11: w.windowId ? Number(w.windowId) : 0,
        "class": String(w.resourceClass || ""),
        caption: String(w.caption || ""),
        pid: Number(w.pid || 0),
        x: g.x, y: g.y, width: g.width, height: g.height,
        stack: stackOf(w, order),
        shown: !w.minimized && !w.hidden && onCurrentDesktop(w) && onCurrentActivity(w)
    };
}
function report() {
    var all = windows(), out = [];
    var order = workspace.stackingOrder && typeof workspace.stackingOrder.indexOf === "function"
        ? workspace.stackingOrder : null;
    for (var i = 0; i < all.length; ++i)
        if (listed(all[i]))
            out.push(entry(all[i], order));
    callDBus(target[0], target[1], target[2], target[3], JSON.stringify({windows: out}));
}
var watched = [];
function watch(w) {
    if (!w || watched.indexOf(w) >= 0)
        return;
    watched.push(w);
    ["frameGeometryChanged", "captionChanged", "minimizedChanged", "desktopChanged", "desktopsChanged",
     "activitiesChanged", "stackingOrderChanged", "hiddenChanged", "windowClassChanged",
     "clientStepUserMovedResized", "clientFinishUserMovedResized"].forEach(function (s) { on(w, s, report); });
}
function added(w) { watch(w); report(); }
function removed(w) {
    var i = watched.indexOf(w);
    if (i >= 0)
        watched.splice(i, 1);
    gone = w; // still listed while the signal runs
    report();
    gone = null;
}

on(workspace, plasma6 ? "windowAdded" : "clientAdded", added);
on(workspace, plasma6 ? "windowRemoved" : "clientRemoved", removed);
["currentDesktopChanged", "currentActivityChanged", "stackingOrderChanged", "clientActivated", "windowActivated",
 "clientMinimized", "clientUnminimized", "desktopPresenceChanged"].forEach(function (s) { on(workspace, s, report); });
windows().forEach(watch);
report();
})();
)JS";

} // namespace

// Fills the one placeholder in the script with the D-Bus address. The array order is fixed by the
// script, which passes target[0] to target[3] to callDBus as service, path, interface and method,
// so a swap here would misdirect each report.
QString kwinReportScript(const KWinReportTarget& target) {
    // The names go in as a JSON array, so no name can end the string it sits in.
    const QJsonArray names{target.service, target.path, target.interface, target.method};
    // The script text must contain the placeholder word once only, since replace changes every
    // match; the match is case-sensitive, so the script's own variable target is left alone.
    QString script = QString::fromUtf8(kScript);
    // A JSON array is also a valid JavaScript literal, so the result can stand unquoted: service
    // :1.42 and method report give a line such as var target =
    // [":1.42","/path","interface","report"];
    script.replace(QStringLiteral("TARGET"),
                   QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)));
    return script;
}

} // namespace velmora::wayland

#pragma once

#include <QString>

namespace velmora::wayland {

// Where the KWin script sends its reports: a D-Bus object of ours.
struct KWinReportTarget {
    QString service;   // our unique name on the session bus
    QString path;      // the object's path
    QString interface; // its interface
    QString method;    // the method taking one string, the report
};

// The text of the KWin script that reports every window KWin manages (its UUID, X id for an
// Xwayland window, class, title, pid, frame geometry, stacking place, whether it is shown) to
// `target` whenever one is added, removed, moved, resized, retitled, restacked, minimised or moved
// to another desktop or activity, and when the desktop or activity changes. Written for KWin 5.27
// (clientList, clientAdded) and Plasma 6 (windowList, windowAdded) alike.
QString kwinReportScript(const KWinReportTarget& target);

} // namespace velmora::wayland

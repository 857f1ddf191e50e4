/*
 * Turns the JSON of sway's tree into a flat list of windows, front to back. A recursive walk
 * carries two facts down each branch, whether it floats and whether its workspace can be shown,
 * and sorts the views it meets into three groups. The groups are joined at the end, so the
 * stacking order comes from the order of the walk, with no sort afterwards.
 */
#include "platform/wayland/sway/SwayTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::wayland {

namespace {

struct Walk {
    std::vector<SwayView> fullscreen;
    std::vector<SwayView> floating;
    std::vector<SwayView> tiled;
};

bool isView(const QJsonObject& node) {
    // Views carry a pid; containers, workspaces and outputs do not.
    const QString type = node.value(u"type").toString();
    // Split containers have the type "con" too, so the type alone does not tell a view: it must
    // also have a pid and no children.
    return (type == u"con" || type == u"floating_con") && node.contains(u"pid") &&
           node.value(u"nodes").toArray().isEmpty() && node.value(u"floating_nodes").toArray().isEmpty();
}

SwayView viewOf(const QJsonObject& node) {
    SwayView v;
    v.id = node.value(u"id").toInteger();
    v.appId = node.value(u"app_id").toString();
    // A view without an X window has no number here, which reads as 0.
    v.xWindow = static_cast<std::uint32_t>(node.value(u"window").toInteger());
    v.pid = node.value(u"pid").toInteger();
    v.name = node.value(u"name").toString();
    const QJsonObject r = node.value(u"rect").toObject();
    v.rect = QRect(r.value(u"x").toInt(), r.value(u"y").toInt(), r.value(u"width").toInt(),
                   r.value(u"height").toInt());
    // Older sway has no "visible"; a view on a hidden workspace is then taken as shown, which the
    // workspace walk below corrects.
    v.visible = node.value(u"visible").toBool(true);
    return v;
}

void walk(const QJsonObject& node, bool floating, bool workspaceShown, Walk& out) {
    const QString type = node.value(u"type").toString();
    if (type == u"workspace") {
        // The scratchpad workspace is never shown.
        workspaceShown = node.value(u"name").toString() != u"__i3_scratch";
    }
    if (isView(node)) {
        SwayView v = viewOf(node);
        v.visible = v.visible && workspaceShown;
        // Tested before `floating`, so a floating window made fullscreen joins the front group.
        if (node.value(u"fullscreen_mode").toInt() != 0)
            out.fullscreen.push_back(std::move(v));
        else if (floating)
            out.floating.push_back(std::move(v));
        else
            out.tiled.push_back(std::move(v));
        return;
    }
    for (const QJsonValue child : node.value(u"nodes").toArray())
        walk(child.toObject(), floating, workspaceShown, out);
    // Floating windows are kept bottom to top.
    const QJsonArray floats = node.value(u"floating_nodes").toArray();
    // Walking backwards gives front to back: floats stored as A, B, C are visited C, B, A.
    // Whatever lies inside a floating container counts as floating too.
    for (qsizetype i = floats.size() - 1; i >= 0; --i)
        walk(floats.at(i).toObject(), true, workspaceShown, out);
}

} // namespace

std::vector<SwayView> parseSwayTree(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A valid JSON array is turned away as well, since the walk starts from an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    Walk out;
    walk(doc.object(), false, true, out);
    std::vector<SwayView> views = std::move(out.fullscreen);
    views.insert(views.end(), out.floating.begin(), out.floating.end());
    views.insert(views.end(), out.tiled.begin(), out.tiled.end());
    return views;
}

} // namespace velmora::wayland

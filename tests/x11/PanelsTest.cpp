// Our panels on a real X server: exact frames in the logic's space, stacking by level above other
// windows, and click-through switched at run time without losing the window.
#include "platform/x11/panels/PanelWidget.h"
#include "platform/x11/session/X11Connection.h"
#include "platform/x11/panels/X11Panels.h"
#include "platform/x11/panels/X11Stacking.h"
#include "platform/x11/panels/X11WidgetPanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/shape.h>

using namespace velmora;
using namespace velmora::x11;

namespace {

void settle() {
    xcb_flush(connection());
    free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::vector<xcb_window_t> childrenOf(xcb_window_t parent) {
    auto* tree = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), parent), nullptr);
    std::vector<xcb_window_t> ids(xcb_query_tree_children(tree), xcb_query_tree_children(tree) +
                                                                      xcb_query_tree_children_length(tree));
    std::free(tree);
    return ids;
}

std::vector<xcb_window_t> rootChildren() { return childrenOf(rootWindow()); }

xcb_window_t parentOf(xcb_window_t window) {
    auto* tree = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr);
    const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
    std::free(tree);
    return parent;
}

QRect xGeometry(xcb_window_t w) {
    auto* g = xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), w), nullptr);
    auto* t = xcb_translate_coordinates_reply(connection(), xcb_translate_coordinates(connection(), w, rootWindow(), 0, 0),
                                              nullptr);
    QRect r(t->dst_x, t->dst_y, g->width, g->height);
    std::free(g);
    std::free(t);
    return r;
}

xcb_window_t id(Panel& p) { return static_cast<xcb_window_t>(static_cast<X11Panel&>(p).nativeWindow()->winId()); }

} // namespace

TEST(X11Panels, FramesAreFlippedAtTheSeamAndKeptExactly) {
    X11Stacking stacking;
    X11Panels panels(stacking);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto mask = panels.makePanel(PanelKind::mask, {100, 200, 300, 150}, 102);
    mask->orderFrontRegardless();
    settle();
    // Bottom-left origin: y = 200 from the bottom edge is (height - 200 - 150) from the top.
    EXPECT_EQ(xGeometry(id(*mask)), QRect(100, screen.height() - 350, 300, 150));
    mask->setFrame({0, 0, 40, 30});
    settle();
    EXPECT_EQ(xGeometry(id(*mask)), QRect(0, screen.height() - 30, 40, 30));
    EXPECT_EQ(mask->frame(), (Rect{0, 0, 40, 30}));
}

TEST(X11Panels, LevelsOrderOurWindowsAboveAllOthers) {
    X11Stacking stacking;
    X11Panels panels(stacking);
    // A foreign window, mapped last and so on top of the stack.
    xcb_connection_t* c = connection();
    const xcb_window_t foreign = xcb_generate_id(c);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, foreign, rootWindow(), 0, 0, 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);

    auto cover = panels.makePanel(PanelKind::cover, {0, 0, 300, 300}, 105);
    auto mask = panels.makePanel(PanelKind::mask, {0, 0, 100, 100}, 102);
    auto selection = panels.makePanel(PanelKind::selection, {0, 0, 300, 300}, 104);
    cover->orderFrontRegardless();
    selection->orderFrontRegardless();
    mask->orderFrontRegardless(); // shown last, still below the others
    xcb_map_window(c, foreign);
    settle();
    // The foreign window's own stacking was not ours to see; another client's raise is. The cover
    // lives in the Composite overlay window (no compositor runs here), above every child of the
    // root; the others stand above the foreign window in level order.
    QElapsedTimer clock;
    clock.start();
    std::vector<xcb_window_t> top;
    while (clock.elapsed() < 3000) {
        settle();
        const auto all = rootChildren();
        top.assign(all.end() - 2, all.end());
        if (top == std::vector<xcb_window_t>{id(*mask), id(*selection)})
            break;
    }
    EXPECT_EQ(top, (std::vector<xcb_window_t>{id(*mask), id(*selection)}));
    const xcb_window_t overlay = parentOf(id(*cover));
    EXPECT_NE(overlay, rootWindow());
    EXPECT_EQ(parentOf(overlay), rootWindow());
    EXPECT_EQ(childrenOf(overlay), std::vector<xcb_window_t>{id(*cover)});

    cover->setLevel(3); // lowered for a password prompt: still above foreign windows, in the overlay
    settle();
    const auto all = rootChildren();
    EXPECT_EQ(std::vector<xcb_window_t>(all.end() - 2, all.end()),
              (std::vector<xcb_window_t>{id(*mask), id(*selection)}));
    EXPECT_EQ(parentOf(id(*cover)), overlay);

    // Closed, the cover comes back onto the root and the overlay is handed back.
    cover->close();
    settle();
    EXPECT_EQ(parentOf(id(*cover)), rootWindow());
    xcb_destroy_window(c, foreign);
}

TEST(X11Panels, ClickThroughChangesInPlace) {
    X11Stacking stacking;
    X11Panels panels(stacking);
    auto mask = panels.makePanel(PanelKind::mask, {10, 10, 200, 100}, 102);
    mask->installGlass(true, true, 0.2);
    mask->orderFrontRegardless();
    settle();
    const xcb_window_t before = id(*mask);

    auto rectangles = [&](xcb_shape_kind_t kind) {
        auto* reply = xcb_shape_get_rectangles_reply(connection(), xcb_shape_get_rectangles(connection(), before, kind),
                                                     nullptr);
        const int n = reply ? xcb_shape_get_rectangles_rectangles_length(reply) : -1;
        std::free(reply);
        return n;
    };
    auto inputRectangles = [&] { return rectangles(XCB_SHAPE_SK_INPUT); };
    EXPECT_GT(rectangles(XCB_SHAPE_SK_BOUNDING), 1) << "rounded corners cut the window to shape";
    EXPECT_GT(inputRectangles(), 0);
    mask->setIgnoresMouseEvents(true);
    settle();
    EXPECT_EQ(inputRectangles(), 0) << "no input region: clicks pass through";
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(id(*mask), before);
    mask->setIgnoresMouseEvents(false);
    settle();
    EXPECT_GT(inputRectangles(), 0);
}

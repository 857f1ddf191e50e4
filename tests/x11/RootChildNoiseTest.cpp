// Other applications' windows moving in a burst must not make Qt read every screen again: the
// stacking and the glass select SubstructureNotify on the root over Qt's connection, and Qt took
// each such ConfigureNotify for a change of the root.
#include "XTestSupport.h"

#include "platform/x11/session/X11Connection.h"
#include "platform/x11/session/X11RootChildNoise.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

namespace velmora::x11 {
namespace {

// What a filter made after the noise filter (as every service is) sees of one window's moves.
class MoveCounter : public QAbstractNativeEventFilter {
public:
    explicit MoveCounter(xcb_window_t window) : window_(window) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~MoveCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_configure_notify_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY && event->event == rootWindow() &&
            event->window == window_)
            ++moves;
        return false;
    }
    int moves = 0;

private:
    xcb_window_t window_;
};

// The number of the next request on Qt's connection: how many requests Qt made in between.
unsigned nextRequest() {
    xcb_connection_t* c = connection();
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(c);
    std::free(xcb_get_input_focus_reply(c, cookie, nullptr));
    return cookie.sequence;
}

TEST(X11RootChildNoise, AnotherWindowsMovesCostQtNoRequests) {
    X11RootChildNoise noise;
    xcb_connection_t* qt = connection();
    const xcb_window_t root = rootWindow();
    // As the stacking does: add SubstructureNotify to what Qt selected on the root.
    std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (auto* attrs = xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, root), nullptr)) {
        mask |= attrs->your_event_mask;
        std::free(attrs);
    }
    xcb_change_window_attributes(qt, root, XCB_CW_EVENT_MASK, &mask);

    // Another client, closed (and its window gone) however the test ends.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> client(xcb_connect(nullptr, nullptr),
                                                                              &xcb_disconnect);
    xcb_connection_t* other = client.get();
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t window = xcb_generate_id(other);
    xcb_create_window(other, XCB_COPY_FROM_PARENT, window, root, 0, 0, 50, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    MoveCounter counter(window);
    const unsigned before = nextRequest();
    // One at a time: Qt folds a burst of them into the last.
    constexpr int kMoves = 20;
    for (int i = 1; i <= kMoves; ++i) {
        const std::uint32_t x = 10 * i;
        xcb_configure_window(other, window, XCB_CONFIG_WINDOW_X, &x);
        xcb_flush(other);
        ASSERT_TRUE(test::waitFor([&] { return counter.moves >= i; }));
    }
    // Our filters saw every move; Qt made (next to) no request for them. Reading the screens
    // again costs a dozen requests for each.
    EXPECT_LT(nextRequest() - before, unsigned(kMoves));

    // The root's own change still reaches Qt.
    xcb_configure_notify_event_t own{};
    own.response_type = XCB_CONFIGURE_NOTIFY;
    own.event = root;
    own.window = root;
    EXPECT_FALSE(X11RootChildNoise::isChildConfigure(&own, root));
}

} // namespace
} // namespace velmora::x11

#pragma once

// Helpers for tests that drive the X server the test runs against: waiting with a deadline, xdotool and
// friends, lock keys, and a second X client.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace velmora::x11::testing {

// Runs the event loop until `condition` holds or `ms` have passed; returns whether it held.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs a command to completion; returns its exit code (-1 when it could not run).
inline int run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(15000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

inline void xdotool(const QStringList& args) { ASSERT_EQ(run(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString(); }

// Another X client, for holding keys the way other programs do.
class OtherClient {
public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(c_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Grabs `keycode` with each modifier set; true when the server granted every one.
    bool grab(xcb_keycode_t keycode, const std::vector<std::uint16_t>& sets) {
        std::vector<xcb_void_cookie_t> cookies;
        for (std::uint16_t s : sets)
            cookies.push_back(xcb_grab_key_checked(c_, 0, root_, s, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool all = true;
        for (auto cookie : cookies)
            if (xcb_generic_error_t* e = xcb_request_check(c_, cookie)) {
                all = false;
                free(e);
            }
        return all;
    }
    void ungrabAll() {
        xcb_ungrab_key(c_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
        xcb_flush(c_);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // round trip: done
    }
    // The server's current modifier and lock state.
    std::uint16_t modifierState() {
        auto* r = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
        const std::uint16_t mask = r ? r->mask : 0;
        free(r);
        return mask;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// Turns a lock key on or off through the server, as a user would.
inline void setLock(OtherClient& x, const QString& key, std::uint16_t bit, bool on) {
    if (bool(x.modifierState() & bit) == on)
        return;
    xdotool({QStringLiteral("key"), key});
    ASSERT_TRUE(waitUntil([&] { return bool(x.modifierState() & bit) == on; })) << key.toStdString();
}

} // namespace velmora::x11::testing

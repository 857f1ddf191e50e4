#pragma once

#include "platform/x11/panels/X11Overlay.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <vector>

class QWindow;
struct xcb_connection_t;

namespace velmora::x11 {

// Keeps our windows above every other top-level window, in level order among themselves (within a
// level, the one ordered front last is on top). Override-redirect windows are not stacked by the
// window manager, so we watch root's children and restack when a foreign window comes above ours,
// as screen lockers do.
//
// Two policies against a client that raises itself again and again. Masks back off: after 30
// restacks within a second, further ones wait 250 ms, so a fight costs little. Firm windows (the
// cover and its password prompt, which must never be caught below anything) cannot lose a race
// they never run: without a compositor they live inside the Composite overlay window, which the
// server keeps above every child of the root, so no raise of another client ever reaches above
// them and a fight costs nothing at all (foreign raises get the masks' calm answer). A raise
// answered afterwards always loses some frames: the other window is drawn the moment it goes up,
// and stays visible until our raise lands and our window has painted again.
// With a compositor (which paints over the overlay's children) firm windows stay top-level and
// go back on top at once, in the same turn of the event loop that learns of the foreign raise,
// without a round trip. Their work stays bounded: one immediate raise per turn, any later foreign
// change of that turn answered by a single checked restack when the turn ends, and above 1,000
// raises a second (two such programs fighting) at most one raise per millisecond, so the cover
// is never down for longer than that while the X server stays free for others.
class X11Stacking : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    X11Stacking();
    ~X11Stacking() override;

    // Start keeping `window` (a top-level window of ours) at `level`; `firm` windows are put back
    // on top at once when another window comes above them.
    void add(QWindow* window, int level, bool firm = false);
    // Stop keeping `window`.
    void remove(QWindow* window);
    // `window` was hidden: the overlay is handed back once no firm window is shown.
    void hidden(QWindow* window);
    // Change the level of `window`.
    void setLevel(QWindow* window, int level);
    // Put `window` in front of the others of its level.
    void bringToFront(QWindow* window);
    // Restack now if the windows are not in order; our windows are shown or hidden by their panels.
    void restack();
    // Number of restacks done, for tests and diagnostics.
    int restackCount() const { return restacks_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Entry {
        QWindow* window;
        int level;
        std::uint64_t order;
        bool firm;
        // Inside the overlay window rather than on the root.
        bool inOverlay = false;
    };
    Entry* find(QWindow* window);
    bool isOurs(std::uint32_t xid) const;
    void scheduleRestack();
    bool firmShown() const;
    // A shown firm window stands among the root's children, where raises race with ours.
    bool firmExposed() const;
    // Firm windows go into the overlay while one is shown and no compositor runs, and all come
    // out (the overlay handed back) otherwise.
    void settleOverlay();
    void settleOverlayLater();
    void enterOverlay(Entry& entry);
    void leaveOverlay(Entry& entry);
    // Moves `entry`'s window under `parent` at the same place; false when it has no native window.
    bool reparentInPlace(const Entry& entry, std::uint32_t parent);
    // Whether the top of `parent`'s children is `wanted`, bottom to top, ignoring `skip`.
    static bool onTop(xcb_connection_t* c, std::uint32_t parent, const std::vector<std::uint32_t>& wanted,
                      std::uint32_t skip);
    // Put our shown windows on top in order, without asking the server how they stand.
    void raiseNow();
    // Raises `wanted` (bottom to top) above every other window, one request each.
    void raiseInOrder(xcb_connection_t* c, const std::vector<std::uint32_t>& wanted);
    void firmRestack();
    // Our visible windows, bottom to top, as they should stand.
    std::vector<std::uint32_t> wantedOrder() const;

    std::vector<Entry> entries_;
    X11Overlay overlay_;
    bool settlePending_ = false;
    std::uint64_t nextOrder_ = 1;
    std::uint32_t root_ = 0;
    bool pending_ = false;
    int restacks_ = 0;
    // Restacks within the current second, to stay calm if another client fights for the top.
    int burst_ = 0;
    qint64 burstStart_ = 0;
    // Firm raises: one done in this turn, a foreign change seen after it, raises in this second.
    bool firmTurnHeld_ = false;
    bool firmDirty_ = false;
    int firmBurst_ = 0;
    qint64 firmBurstStart_ = 0;
};

} // namespace velmora::x11

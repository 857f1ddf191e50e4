#pragma once

#include "platform/x11/glass/GlassCapture.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmora::x11 {

class GlassSurface;

// What lies beneath our glass panels, and when it changes. It watches every window on screen
// (DAMAGE for drawing, root's substructure for moves, stacking, mapping), marks the part of each
// glass those changes touch, and refreshes it at a rate bounded twice: by a fixed rate per glass,
// and by what each refresh costs, so that glass over content that never stops changing takes a
// small, steady share of a core. Changes are gathered, never polled for, and nothing runs while
// nothing changes. Made on first use, so a session without glass never redirects a window.
//
// Glass riding inside another application's window (see X11Ties) reads that window's other
// children instead: the client and the window manager's decoration, in the window's coordinates.
// They are redirected as the root's children are, so our panel above them is never in the
// picture, and their drawing is watched the same way (the ties select the window's substructure
// events while anything rides in it). What lies beneath does not change when that window moves.
class GlassSource : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // One mask's glass is refreshed at most this often while what lies beneath keeps changing.
    static constexpr int kMaxRefreshesPerSecond = 30;
    // A cover hides everything under a heavy blur: a slower refresh still looks alive.
    static constexpr int kCoverRefreshesPerSecond = 10;
    // The share of a core one glass may spend refreshing (as the refresh itself measures it; the
    // program around it spends about as much again): a costly refresh waits longer for the next.
    static constexpr double kCoreShare = 0.01;
    // However costly, glass over changing content refreshes at least this often.
    static constexpr int kLongestIntervalMs = 500;

    GlassSource();
    ~GlassSource() override;

    // On a rootless server (Xwayland) the root shows nothing: what lies beneath where no X window is
    // belongs to Wayland windows we cannot read, and the glass shows frost there instead.
    void setRootless(bool rootless) { rootless_ = rootless; }

    void attach(GlassSurface* surface);
    void detach(GlassSurface* surface);
    // What lies beneath `wanted` (root coordinates) as far as it is on the root window, without any
    // window of ours; `area` receives the part read. Null when the screen cannot be read (no X
    // server with Composite).
    QImage read(const QRect& wanted, QRect* area);
    // What lies beneath `area` written into `target` at `at`: on the root (`inside` 0, root
    // coordinates) or inside window `inside` (its coordinates). False when it cannot be read.
    bool read(const QRect& area, QImage& target, QPoint at, std::uint32_t inside = 0);
    // What lies beneath `area` where the server wrote it, when no composing is needed; see
    // GlassCapture::readInPlace.
    const std::uint8_t* readInPlace(const QRect& area, qsizetype* stride, std::uint32_t inside = 0);
    // The root window's rectangle.
    QRect screenRect();
    // What can be read inside `inside` (the root's rectangle for 0), in its coordinates; empty when
    // nothing there can be read.
    QRect areaOf(std::uint32_t inside);
    // A glass starts or stops riding inside window `parent`: its children are redirected and
    // watched while any glass rides there.
    void enter(std::uint32_t parent);
    void leave(std::uint32_t parent);
    // `surface` needs a new picture; it gets one within the rate bound.
    void requestRefresh(GlassSurface* surface);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool start();
    void schedule();
    void tick();
    void track(std::uint32_t window, const QRect& rect, std::uint32_t inside = 0);
    void untrack(std::uint32_t window);
    void touched(const QRect& rect, std::uint32_t inside = 0);
    void restacked(std::uint32_t inside = 0);
    bool hasGlassIn(std::uint32_t inside) const;
    void unpark(std::uint32_t inside);
    bool isOurs(std::uint32_t window) const;
    const std::vector<glass::Layer>& stack();
    const std::vector<glass::Layer>* stackOf(std::uint32_t inside);
    // The space whose children events on `window` report: 0 for the root, the window itself when
    // glass rides inside it; none otherwise.
    std::optional<std::uint32_t> spaceOf(std::uint32_t window) const;
    void dropInside(std::uint32_t parent, bool redirected);
    // A window of some space mapped, unmapped, went, moved or restacked.
    void childEvent(std::uint8_t type, const void* event);

    enum class State { idle, running, failed };
    State state_ = State::idle;
    bool rootless_ = false;
    std::unique_ptr<glass::GlassCapture> capture_;
    std::uint32_t root_ = 0;
    std::uint8_t damageEvent_ = 0;
    QRect screen_;
    // The windows beneath, as last asked: asked again only after a window maps, moves or restacks.
    std::vector<glass::Layer> stack_;
    bool stackKnown_ = false;
    std::vector<GlassSurface*> surfaces_;
    // Windows glass rides inside: their size, their children bottom to top (asked again after a
    // child maps, moves or restacks), and whether those can be read at all.
    struct Inside {
        QRect rect;
        std::vector<glass::Layer> stack;
        bool stackKnown = false;
        bool readable = false;
    };
    std::unordered_map<std::uint32_t, Inside> insides_;
    // Watched windows (mapped children of the root, or of a window glass rides in, that are not
    // ours): their damage object, rectangle, and the space it is in (0: the root).
    struct Watched {
        std::uint32_t damage;
        QRect rect;
        std::uint32_t inside = 0;
    };
    std::unordered_map<std::uint32_t, Watched> watched_;
    // Damage objects that reported and wait to be re-armed, with the space of their window. Those
    // of a space no glass lies in are parked instead: their windows stay quiet (our own glass
    // riding in a frame makes the frame report) until a glass comes there and re-arms them.
    std::unordered_map<std::uint32_t, std::uint32_t> reported_;
    std::unordered_map<std::uint32_t, std::uint32_t> parked_;
    QTimer timer_;
    QElapsedTimer clock_;
    // When the damage last reported has to be re-armed (it reports once until then).
    qint64 rearmAt_ = 0;
};

} // namespace velmora::x11

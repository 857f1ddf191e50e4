#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::x11 {

class X11Panel;
class X11WindowMirror;

// Panels of ours that ride inside another application's window. Such a panel's native window is an
// override-redirect child of the window's top-level X window (the window manager's frame, or the
// client itself without a window manager), so the X server moves, unmaps and overlaps it together
// with that window in the same request: nothing shows beside it while the window is dragged.
//
// It keeps the riders above the parent's other children (SubstructureNotify on the parent), gives
// the parent's origin for converting screen positions, and notices when a parent goes away: the
// server then destroys our window with it (a window closed, a window manager exiting or
// re-framing), and the panel is rebuilt and tied again where the window now lives.
class X11Ties : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11Ties(const X11WindowMirror& mirror);
    ~X11Ties() override;

    // The top-level window holding client window `client`; none when it does not exist.
    std::optional<std::uint32_t> topLevelOf(std::uint32_t client) const;
    // Where `client`'s own area begins inside `parent` (0, 0 when it is the parent).
    QPoint clientOffset(std::uint32_t client, std::uint32_t parent) const;
    // The origin of `parent`'s inside in root coordinates, as the window list last served placed
    // `client`; read from the server when the list did not hold it.
    QPoint parentOrigin(std::uint32_t client, std::uint32_t parent, QPoint clientOffset) const;
    // The origin of `parent`'s inside in root coordinates as the server has it now.
    QPoint originNow(std::uint32_t parent) const;

    // Start or stop watching `panel` riding in `parent`.
    void ride(X11Panel* panel, std::uint32_t parent, std::uint32_t client);
    void leave(X11Panel* panel);
    // `panel` is going away.
    void forget(X11Panel* panel);
    // Put the riders of `parent` above its other children, in the order they were raised.
    void raise(X11Panel* panel);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Rider {
        X11Panel* panel;
        std::uint32_t parent;
        std::uint32_t client;
        std::uint64_t order;
        QSize parentSize; // as last seen; invalid until the first event
    };
    Rider* find(X11Panel* panel);
    Rider* findWindow(std::uint32_t window);
    bool watched(std::uint32_t parent) const;
    void select(std::uint32_t window, std::uint32_t mask) const;
    void restackSoon(std::uint32_t parent);
    void restack(std::uint32_t parent);
    void lost(std::uint32_t window);
    void reframed(std::uint32_t client);

    const X11WindowMirror& mirror_;
    std::uint32_t root_ = 0;
    std::vector<Rider> riders_;
    std::vector<std::uint32_t> pendingRestack_;
    std::vector<X11Panel*> lostPanels_;
    std::uint64_t nextOrder_ = 1;
};

} // namespace velmora::x11

#pragma once

#include "platform/x11/glass/GlassSharedMemory.h"
#include "platform/x11/glass/GlassLayers.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

struct xcb_connection_t;

namespace velmora::x11::glass {

// Reads what the windows beneath ours draw, without our own windows in the picture: every child of
// root is redirected (Composite, automatic: the server still draws the screen itself), so each
// window keeps its own contents in a pixmap of its own that our windows do not cover. Reading the
// root window instead would return our own glass.
class GlassCapture {
public:
    GlassCapture(xcb_connection_t* connection, std::uint32_t root);
    GlassCapture(const GlassCapture&) = delete;
    GlassCapture& operator=(const GlassCapture&) = delete;

    // A rootless root: what no X window covers is painted as frost, never read.
    void setRootless(bool rootless) { rootless_ = rootless; }

    // Asks for the redirection; false when the server has no Composite (then nothing can be read).
    bool start();
    bool ready() const { return ready_; }
    // Glass riding inside `window` reads its other children: each is redirected too, so that it
    // keeps its own contents apart from our panel stacked above it. False when the server refuses.
    bool redirectChildren(std::uint32_t window);
    void unredirectChildren(std::uint32_t window);

    // The windows on screen, bottom to top, without those `isOurs` claims and without any window of
    // class velmora (another instance's, or one Qt has not told us about yet).
    std::vector<Layer> stack(const std::function<bool(std::uint32_t)>& isOurs);
    // The same for the children of `parent`, in its coordinates.
    std::vector<Layer> stack(std::uint32_t parent, const std::function<bool(std::uint32_t)>& isOurs);
    // The picture of `area` (root coordinates) that `stack` makes over the root background.
    // Windows that vanish meanwhile leave what lies below them. Null when not ready.
    QImage read(const QRect& area, const std::vector<Layer>& stack);
    // The same picture written into `target` (RGB32) with its top-left corner at `at`, which must
    // leave room for it: the caller's buffer is reused, nothing is allocated. One round trip, and
    // with MIT-SHM the server writes the pixels straight into memory we share with it. `stack` and
    // `area` use one coordinate space, that of the window whose children `stack` lists. Inside
    // another window (`insideWindow`), what no child covers is the window's own drawing, which holds
    // our panel too: it is painted as frost, never read.
    bool read(const QRect& area, const std::vector<Layer>& stack, QImage& target, QPoint at,
              bool insideWindow = false);
    // When one opaque window covers all of `area` and the server shares memory with us, its pixels
    // land in that memory and are handed out where they lie, rows `*stride` bytes apart, the top
    // byte undefined: the frost reads them without a copy. Valid until the next read; null when
    // the picture needs composing (then `read` above does it).
    const std::uint8_t* readInPlace(const QRect& area, const std::vector<Layer>& stack, qsizetype* stride);

    // Whether `atom` names the wallpaper (a change of it changes what lies beneath everything).
    bool isBackgroundAtom(std::uint32_t atom) const {
        return atom && (atom == rootPixmapAtoms_[0] || atom == rootPixmapAtoms_[1]);
    }
    // `window` is gone: drop what is known about it.
    void forget(std::uint32_t window);
    // `window` was resized or unmapped: the server gives it a new pixmap when it shows again, and
    // the one named for it so far keeps the old picture.
    void dropPixmap(std::uint32_t window);
    // The wallpaper was set or changed.
    void backgroundChanged() { wallpaperKnown_ = false; }

    // The root's own background where no wallpaper pixmap is set: the X server's default weave
    // averages to this grey, and a blurred desktop of any plain colour looks alike behind glass.
    static constexpr QRgb kDesktopColour = 0xff808080;
    // What a rootless root shows instead: a light, cool frost, brighter at the top of the screen,
    // so glass over content nobody can read looks like frosted glass rather than a grey slab.
    static constexpr QRgb kFrostTop = 0xffe6eaef;
    static constexpr QRgb kFrostBottom = 0xffc3c9d1;
    static QRgb frostAt(int y, int height);

private:
    void paintBackground(QImage& target, QPoint at, const QRect& area, bool insideWindow);
    void paintFrost(QImage& target, QPoint at, const QRect& area, int height);
    bool isVelmoraClass(std::uint32_t window);
    std::uint32_t pixmapFor(std::uint32_t window);
    std::uint32_t wallpaper();

    xcb_connection_t* c_;
    std::uint32_t root_;
    bool ready_ = false;
    bool rootless_ = false;
    int rootHeight_ = 0;
    std::uint32_t rootPixmapAtoms_[2] = {0, 0};
    std::unordered_map<std::uint32_t, bool> velmoraClass_;
    // Each window's contents, named once and read from until the window changes size or unmaps.
    std::unordered_map<std::uint32_t, std::uint32_t> pixmaps_;
    GlassSharedMemory shared_;
    bool wallpaperKnown_ = false;
    std::uint32_t wallpaper_ = 0;
};

} // namespace velmora::x11::glass

#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>

namespace velmora::x11 {

// The stacking and the glass ask for SubstructureNotify on the root over Qt's own connection, so
// Qt also sees a ConfigureNotify for every move, resize and restack of every top-level window.
// Qt takes any ConfigureNotify reported on the root for a change of the root itself and reads
// every screen again, a dozen round trips each time: a thousand windows mapped at once held the
// event loop for most of a second. This filter ends those reports once every other filter has
// seen them. Qt filters run newest first, so it must be installed before any other: make it
// first.
class X11RootChildNoise : public QAbstractNativeEventFilter {
public:
    X11RootChildNoise();
    ~X11RootChildNoise() override;
    X11RootChildNoise(const X11RootChildNoise&) = delete;
    X11RootChildNoise& operator=(const X11RootChildNoise&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Whether an event is a root child's ConfigureNotify reported on `root` (what the filter ends).
    static bool isChildConfigure(const void* event, std::uint32_t root);

private:
    std::uint32_t root_ = 0;
};

} // namespace velmora::x11

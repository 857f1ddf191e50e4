#pragma once

#include "platform/Screens.h"

#include <QObject>

class QScreen;

namespace velmora::x11 {

// The displays as Qt sees them through RandR, the primary first, in the logic's screen space.
// Every change (added, removed, moved, resized, a new primary) within one turn of the event loop
// is reported once.
class X11Screens : public QObject, public Screens {
    Q_OBJECT

public:
    X11Screens();
    std::vector<Screen> screens() const override;
    Rect desktopFrame() const override;
    void onScreensChanged(std::function<void()> changed) override;

private:
    void watch(QScreen* screen);
    void scheduleChanged();

    std::function<void()> changed_;
    bool pending_ = false;
};

} // namespace velmora::x11

#include "platform/x11/session/X11Clock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace velmora::x11 {

namespace {

class QtTimer : public Timer {
public:
    QtTimer(double interval, double tolerance, std::function<void()> fire) : interval_(interval), timer_(new QTimer) {
        // A tolerance lets Qt coalesce wake-ups (coarse timers may fire 5% late); the 60 Hz tracking
        // timer asks for none and gets a precise one.
        timer_->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
        timer_->setInterval(std::max(1, static_cast<int>(std::lround(interval * 1000))));
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
        timer_->start();
    }
    ~QtTimer() override {
        // The owner may drop the timer from inside its own callback, while QTimer is still emitting.
        timer_->stop();
        QObject::disconnect(timer_, nullptr, nullptr, nullptr);
        timer_->deleteLater();
    }
    void invalidate() override { timer_->stop(); }
    double interval() const override { return interval_; }

private:
    double interval_;
    QTimer* timer_;
};

} // namespace

Date X11Clock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<Timer> X11Clock::scheduleRepeating(double interval, double tolerance, std::function<void()> fire) {
    return std::make_unique<QtTimer>(interval, tolerance, std::move(fire));
}

void X11Clock::postToMain(std::function<void()> work) {
    // Queued to the application object, which lives on the main thread; safe from any thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace velmora::x11

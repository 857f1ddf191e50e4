#pragma once

#include "platform/x11/glass/BlurSignals.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>
#include <cstdint>

class QDBusConnection;
class QDBusServiceWatcher;

namespace velmora::x11 {

// Whether KWin blurs what lies behind a see-through window of ours that asks for it (the
// _KDE_NET_WM_BLUR_BEHIND_REGION property on the window), so that glass costs us nothing per frame.
// Known active only while a compositor holds the screen, the root announces the property and KWin
// says over D-Bus that its blur effect is loaded; re-checked on every change of any of them. KWin
// says nothing when its effect is switched off, so while glass relies on the blur the effect is
// asked after every kPollMs. Made on first use: a session without glass asks nothing.
class KWinBlur : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // How often the effect is asked after while glass relies on it.
    static constexpr int kPollMs = 50;
    // How long the first question may hold up the first glass (KWin answers in about a millisecond).
    static constexpr int kFirstAnswerMs = 250;
    // How long a later question waits for its answer before it is asked again.
    static constexpr int kAnswerMs = 2000;
    // How soon a compositor that announces the blur without its effect loaded is asked again.
    static constexpr int kRetryMs = 500;

    KWinBlur();
    ~KWinBlur() override;
    KWinBlur(const KWinBlur&) = delete;
    KWinBlur& operator=(const KWinBlur&) = delete;

    // The compositor blurs behind windows that ask for it, as far as is known now.
    bool active();
    // KWin holds the screen and announces its blur, whether or not the effect is on now: glass made
    // now gets an alpha channel, so it can rely on the blur whenever it is on.
    bool present();
    // The property a window sets on itself to be blurred behind.
    std::uint32_t regionAtom();
    // Glass relying on the blur comes and goes; the effect is asked after while any does.
    void hold();
    void release();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // Emitted the moment the answer changes. Losing the blur is told synchronously, from the event
    // that shows it, so glass can cover itself before the compositor's next frame.
    void activeChanged(bool active);

private:
    bool start();
    void readCompositor();
    void readAnnouncement();
    void watchKWin(QDBusConnection& bus);
    void ask(bool wait = false);
    void answered(bool loaded, unsigned askedAtLoss);
    void lost();
    void update();

    enum class State { idle, running, failed };
    State state_ = State::idle;
    std::uint32_t root_ = 0;
    std::uint32_t selection_ = 0;
    std::uint32_t regionAtom_ = 0;
    std::uint8_t selectionEvent_ = 0;
    glass::BlurSignals signals_;
    bool active_ = false;
    // Losses seen so far: an answer asked before the latest one may not undo it.
    unsigned losses_ = 0;
    bool asking_ = false;
    int holders_ = 0;
    QTimer poll_;
    QDBusServiceWatcher* kwin_ = nullptr;
};

} // namespace velmora::x11

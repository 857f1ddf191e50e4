#include "platform/x11/glass/KWinBlur.h"

#include "platform/x11/session/X11Connection.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace velmora::x11 {

namespace {

const QString kService = QStringLiteral("org.kde.KWin");

QDBusMessage effectQuestion() {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, QStringLiteral("/Effects"),
                                                          QStringLiteral("org.kde.kwin.Effects"),
                                                          QStringLiteral("isEffectLoaded"));
    message << QStringLiteral("blur");
    return message;
}

} // namespace

KWinBlur::KWinBlur() {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { ask(); });
}

KWinBlur::~KWinBlur() {
    if (state_ == State::running && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool KWinBlur::active() {
    start();
    return active_;
}

bool KWinBlur::present() {
    start();
    return signals_.compositor && signals_.announced;
}

std::uint32_t KWinBlur::regionAtom() {
    start();
    return regionAtom_;
}

bool KWinBlur::start() {
    if (state_ != State::idle)
        return state_ == State::running;
    state_ = State::failed;
    xcb_connection_t* c = connection();
    root_ = rootWindow();
    if (!c || !root_)
        return false;
    selection_ = compositorSelection(c, root_);
    regionAtom_ = internAtom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    if (!selection_ || !regionAtom_)
        return false;
    selectionEvent_ = watchSelectionOwner(c, root_, selection_);
    // Without XFixes a compositor that goes away could not be seen going: never rely on it then.
    if (!selectionEvent_)
        return false;
    addEventMask(c, root_, XCB_EVENT_MASK_PROPERTY_CHANGE);
    QCoreApplication::instance()->installNativeEventFilter(this);
    state_ = State::running;
    readCompositor();
    readAnnouncement();

    // The first glass is asked for right after this: it waits briefly for KWin's answer, so a KWin
    // session never reads and frosts the screen for nothing.
    ask(true);
    xcb_flush(c);
    update();
    return true;
}

void KWinBlur::readCompositor() {
    xcb_connection_t* c = connection();
    bool owned = false;
    if (auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr)) {
        owned = owner->owner != XCB_NONE;
        std::free(owner);
    }
    if (signals_.compositor && !owned)
        ++losses_;
    signals_.compositor = owned;
}

void KWinBlur::readAnnouncement() {
    xcb_connection_t* c = connection();
    bool there = false;
    if (auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root_, regionAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr)) {
        there = reply->type != XCB_NONE;
        std::free(reply);
    }
    if (signals_.announced && !there)
        ++losses_;
    signals_.announced = there;
}

void KWinBlur::watchKWin(QDBusConnection& bus) {
    if (kwin_)
        return;
    // KWin leaving the bus takes its effects with it; coming back, it is asked again.
    kwin_ = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(kwin_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (signals_.effectLoaded) {
            signals_.effectLoaded = false;
            lost();
        }
    });
    connect(kwin_, &QDBusServiceWatcher::serviceRegistered, this, [this] { ask(); });
}

void KWinBlur::ask(bool wait) {
    // Nothing to ask, and the session bus left alone, while no compositor announces the blur (any
    // other desktop).
    if (asking_ || !signals_.compositor || !signals_.announced)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    watchKWin(bus);
    const unsigned askedAtLoss = losses_;
    if (wait) {
        const QDBusMessage reply = bus.call(effectQuestion(), QDBus::Block, kFirstAnswerMs);
        const bool loaded = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                            reply.arguments().constFirst().toBool();
        answered(loaded, askedAtLoss);
        return;
    }
    asking_ = true;
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(effectQuestion(), kAnswerMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, askedAtLoss] {
        call->deleteLater();
        asking_ = false;
        const QDBusPendingReply<bool> reply = *call;
        const QDBusError::ErrorType error = reply.isError() ? reply.error().type() : QDBusError::NoError;
        if (error == QDBusError::NoReply || error == QDBusError::Timeout) {
            // KWin busy drawing, or stuck: a compositor that draws nothing new shows nothing new, so
            // this is no news; asked again shortly.
            QTimer::singleShot(kPollMs, this, [this] { ask(); });
            return;
        }
        answered(error == QDBusError::NoError && reply.value(), askedAtLoss);
    });
}

void KWinBlur::answered(bool loaded, unsigned askedAtLoss) {
    if (!glass::acceptEffectAnswer(loaded, askedAtLoss, losses_)) {
        ask(); // the world changed while KWin answered: ask again about the new one
        return;
    }
    if (!loaded && signals_.compositor && signals_.announced) {
        // KWin loads its effects a little after it takes the screen and announces them again
        // (after compositing resumes): asked again until the effect is on or the announcement goes.
        QTimer::singleShot(kRetryMs, this, [this] { ask(); });
    }
    if (signals_.effectLoaded && !loaded) {
        signals_.effectLoaded = false;
        lost();
        return;
    }
    signals_.effectLoaded = loaded;
    update();
}

void KWinBlur::lost() {
    ++losses_;
    update();
}

void KWinBlur::update() {
    const bool now = signals_.active();
    if (holders_ > 0 && now)
        poll_.start();
    else
        poll_.stop();
    if (now == active_)
        return;
    active_ = now;
    emit activeChanged(active_);
}

void KWinBlur::hold() {
    ++holders_;
    update();
}

void KWinBlur::release() {
    if (holders_ > 0)
        --holders_;
    update();
}

bool KWinBlur::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (selectionEvent_ && type == selectionEvent_) {
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection != selection_)
            return false;
        // Whoever holds the screen now, it is not known to blur until asked: a compositor that
        // takes the screen may be KWin with or without its blur, or another one.
        ++losses_;
        readCompositor();
        signals_.effectLoaded = false;
        update();
        ask();
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window != root_ || notify->atom != regionAtom_)
            return false;
        const bool there = notify->state == XCB_PROPERTY_NEW_VALUE;
        if (there == signals_.announced)
            return false;
        if (!there)
            ++losses_;
        signals_.announced = there;
        if (!there)
            signals_.effectLoaded = false;
        update();
        ask();
    }
    return false;
}

} // namespace velmora::x11

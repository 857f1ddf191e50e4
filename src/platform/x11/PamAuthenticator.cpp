/*
 * Asks for the user's password and checks it on a worker thread, so the interface keeps running.
 * `evaluate` stores the reply and opens the prompt, `submitted` starts a check, and `checked` gets
 * the outcome back through the event loop. `m_reply` marks a request in progress and
 * `m_pendingAttempt` the one check whose outcome still counts, 0 meaning none. A wrong password
 * keeps the request open; success, cancelling or destruction ends it in `finish`.
 */
#include "platform/x11/PamAuthenticator.h"

#include "platform/x11/PamCheck.h"
#include "platform/x11/PasswordPrompt.h"
#include "platform/x11/SecretBuffer.h"
#include "platform/x11/X11Stacking.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <limits>

namespace velmora::x11 {

namespace {

// The prompt stands above every other window of ours, the lowered covers included.
constexpr int promptLevel = std::numeric_limits<int>::max();

QString retryText(const PamCheckResult& result)
{
    QString text;
    switch (result.outcome) {
    case PamOutcome::wrongPassword:
        text = PamAuthenticator::tr("Wrong password. Try again.");
        break;
    case PamOutcome::refused:
        text = PamAuthenticator::tr("This account may not be used now.");
        break;
    case PamOutcome::failed:
    // Listed to complete the switch: `checked` asks for no text after an accepted password.
    case PamOutcome::accepted:
        text = PamAuthenticator::tr("Authentication failed (%1). Try again or cancel.")
                   .arg(QString::fromStdString(result.statusText));
        break;
    }
    for (const std::string& message : result.messages)
        text += QLatin1Char('\n') + QString::fromStdString(message);
    return text;
}

} // namespace

PamAuthenticator::PamAuthenticator(std::string service, X11Stacking* stacking)
    : m_service(std::move(service))
    , m_stacking(stacking)
{
}

// The threads are joined before anything else goes, because each one posts to this object as its
// last step. A request still open is then answered with false.
PamAuthenticator::~PamAuthenticator()
{
    m_pendingAttempt = 0;
    // A check cannot be interrupted; its result is dropped (queued events die with this object).
    for (auto& [attempt, thread] : m_checks)
        thread.join();
    if (m_reply)
        finish(false);
}

bool PamAuthenticator::canEvaluate()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return false;
    return pamCanStart(m_service, currentUserName());
}

void PamAuthenticator::evaluate(const QString& reason, std::function<void(bool success)> reply)
{
    // One request at a time: a second caller gets false at once and the first is left undisturbed.
    if (m_reply || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (reply)
            reply(false);
        return;
    }
    m_reply = std::move(reply);
    if (!m_prompt) {
        m_prompt = std::make_unique<PasswordPrompt>();
        m_prompt->onSubmit = [this](SecretBuffer& typed) { submitted(typed); };
        m_prompt->onCancel = [this] { cancelled(); };
    }
    if (m_stacking) {
        // Forces the native window into being; before that, `windowHandle()` is null.
        m_prompt->winId();
        m_stacking->add(m_prompt->windowHandle(), promptLevel, true);
    }
    m_prompt->open(reason);
    if (m_stacking)
        m_stacking->restack();
}

QWidget* PamAuthenticator::openPrompt() const
{
    return m_prompt && m_prompt->isVisible() ? m_prompt.get() : nullptr;
}

void PamAuthenticator::submitted(SecretBuffer& typed)
{
    // Nobody is waiting, or a check is already running: the typed text is wiped, not queued.
    if (!m_reply || m_pendingAttempt != 0) {
        typed.clear();
        return;
    }
    // Held on the heap and owned by the thread, since `typed` belongs to the caller and is gone
    // before the check ends.
    auto password = std::make_unique<SecretBuffer>();
    password->takeFrom(typed);
    const quint64 attempt = ++m_lastAttempt;
    m_pendingAttempt = attempt;
    m_prompt->showChecking();

    // The thread gets its own copies of the service, user and display, read here, so it touches no
    // members while it checks.
    m_checks.emplace(attempt,
                     std::thread([this, attempt, service = m_service, user = currentUserName(),
                                  tty = qEnvironmentVariable("DISPLAY").toStdString(),
                                  password = std::move(password)] {
                         const PamCheckResult result = pamCheckPassword(service, user, *password, tty);
                         password->clear();
                         // Queued, so `checked` runs on this object's thread and the members need
                         // no lock.
                         QMetaObject::invokeMethod(
                             this, [this, attempt, result] { checked(attempt, result); }, Qt::QueuedConnection);
                     }));
}

void PamAuthenticator::cancelled()
{
    m_pendingAttempt = 0; // a check still running ends unheard
    finish(false);
}

void PamAuthenticator::checked(quint64 attempt, const PamCheckResult& result)
{
    // Done for outdated attempts too: destroying a thread that was never joined would end the
    // program.
    if (auto finished = m_checks.find(attempt); finished != m_checks.end()) {
        finished->second.join(); // it has nothing left to do but return
        m_checks.erase(finished);
    }
    // If attempt 1 is cancelled and attempt 2 submitted, the late outcome of 1 does not match 2
    // and is dropped.
    if (attempt != m_pendingAttempt)
        return;
    m_pendingAttempt = 0;
    if (result.outcome == PamOutcome::accepted)
        finish(true);
    else
        m_prompt->showRetry(retryText(result));
}

void PamAuthenticator::finish(bool success)
{
    if (m_prompt) {
        m_prompt->dismiss();
        if (m_stacking)
            m_stacking->remove(m_prompt->windowHandle());
    }
    // Moved out before the call, so that the reply may itself call `evaluate` without being
    // refused as a second request.
    auto reply = std::move(m_reply);
    m_reply = nullptr;
    if (reply)
        reply(success);
}

} // namespace velmora::x11

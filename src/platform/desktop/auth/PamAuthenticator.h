#pragma once

#include "platform/Authenticator.h"

#include <QObject>
#include <map>
#include <memory>
#include <string>
#include <thread>

class QWidget;

namespace velmora::desktop {

class PasswordPrompt;
class SecretBuffer;
class PromptSeat;
struct PamCheckResult;

// Proves the session's owner with their own password, checked by PAM with the service
// "velmora" (a system without that file falls back to its "other" service). The password is
// typed into Velmora's own prompt; each check runs on a thread of its own, so a refused
// password (which PAM delays on purpose) never stalls the GUI.
//
// Unavailable (canEvaluate() false) when there is no way to ask or to check:
// - the process has no QApplication or no screen, so the prompt cannot be shown;
// - the user this process runs as has no entry in the password database;
// - pam_start fails for that user and service (no service file and no "other" to fall back
//   to, unreadable configuration, or libpam unable to set the stack up).
// A stack that starts but can never succeed (say, every module denies) is not detectable in
// advance without a password: the prompt then reports each failure and Cancel stays open.
class PamAuthenticator : public QObject, public Authenticator {
    Q_OBJECT
public:
    // `seat` gives the prompt the keyboard and the top of the stack on this display server.
    explicit PamAuthenticator(PromptSeat& seat, std::string service = "velmora");
    ~PamAuthenticator() override;

    bool canEvaluate() override;
    // Opens the prompt. `reply` is called exactly once, on the GUI thread: true once a
    // password is accepted, false on Cancel or Escape. A second evaluation while the prompt is
    // open is refused at once.
    void evaluate(const QString& reason, std::function<void(bool success)> reply) override;

    // The prompt while it is open, else null.
    QWidget* openPrompt() const;
    // The prompt (made by the first evaluation), for tests.
    PasswordPrompt* prompt() const { return m_prompt.get(); }

private:
    void submitted(SecretBuffer& typed);
    void cancelled();
    void checked(quint64 attempt, const PamCheckResult& result);
    void finish(bool success);

    std::string m_service;
    PromptSeat& m_seat;
    std::unique_ptr<PasswordPrompt> m_prompt;
    std::function<void(bool)> m_reply;
    quint64 m_lastAttempt = 0;
    // The check whose result still matters; 0 when none (a cancelled check's result is dropped).
    quint64 m_pendingAttempt = 0;
    std::map<quint64, std::thread> m_checks;
};

} // namespace velmora::desktop

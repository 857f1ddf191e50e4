/*
 * Runs one PAM transaction to check a password and turns its status codes into a PamOutcome.
 * pamCheckPassword starts the transaction, and while it authenticates PAM calls back into
 * pamConversation, which hands out copies of the password and collects module messages through the
 * shared PamConversationData. pamCanStart uses the same conversation with nothing in it, just to
 * see whether a transaction can be set up.
 */
#include "platform/desktop/auth/PamCheck.h"

#include "platform/desktop/auth/SecretBuffer.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <security/pam_appl.h>
#include <string.h>
#include <unistd.h>

namespace velmora::desktop {

namespace {

// `count` must be the size of the allocated array. Slots not yet answered are null from calloc and
// are skipped, so a half-filled array can be freed too. explicit_bzero is used because a plain
// memset just before free may be optimised away.
void freeResponses(pam_response* responses, int count)
{
    if (!responses)
        return;
    for (int i = 0; i < count; ++i) {
        if (char* answer = responses[i].resp) {
            explicit_bzero(answer, std::strlen(answer));
            std::free(answer);
        }
    }
    std::free(responses);
}

// Returns null when memory runs out. The extra byte holds the terminator PAM expects: 8 password
// bytes take 9.
char* copyPassword(const SecretBuffer& password)
{
    // PAM takes ownership of the answer and frees it with free(); modules wipe it before.
    char* copy = static_cast<char*>(std::malloc(password.size() + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, password.data(), password.size());
    copy[password.size()] = '\0';
    return copy;
}

// Maps the result of pam_authenticate only; account codes are judged in pamCheckPassword. An
// unknown user counts as a wrong password, and codes not listed become failed, so an unexpected
// one is never accepted.
PamOutcome authenticationOutcome(int status)
{
    switch (status) {
    case PAM_SUCCESS:
        return PamOutcome::accepted;
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_CRED_INSUFFICIENT:
        return PamOutcome::wrongPassword;
    case PAM_MAXTRIES:
    case PAM_PERM_DENIED:
        return PamOutcome::refused;
    default:
        return PamOutcome::failed;
    }
}

} // namespace

std::string currentUserName()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit; 16384 bytes are used then.
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing entry is not an error for getpwuid_r: it returns 0 and leaves `found` null, so
    // both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_name || !*found->pw_name)
        return {};
    // pw_name points into `buffer`, so the name is copied into the returned string before the
    // buffer goes.
    return found->pw_name;
}

int pamConversation(int count, const pam_message** messages, pam_response** responses, void* data)
{
    if (!responses)
        return PAM_CONV_ERR;
    *responses = nullptr;
    auto* conversation = static_cast<PamConversationData*>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG || !messages || !conversation)
        return PAM_CONV_ERR;

    auto* answers = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    // Answers keep the index of their message. For an information text followed by a hidden
    // prompt, answers[0].resp stays null and answers[1].resp holds the password copy. Any failure
    // wipes and frees the copies made so far, and `*responses` stays null.
    for (int i = 0; i < count; ++i) {
        const pam_message* message = messages[i];
        if (!message) {
            freeResponses(answers, count);
            return PAM_CONV_ERR;
        }
        switch (message->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            if (!conversation->password || !(answers[i].resp = copyPassword(*conversation->password))) {
                freeResponses(answers, count);
                // A missing password is a conversation error; with one present, only the
                // allocation can have failed.
                return conversation->password ? PAM_BUF_ERR : PAM_CONV_ERR;
            }
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            if (conversation->messages && message->msg && *message->msg)
                conversation->messages->emplace_back(message->msg);
            break;
        default:
            // A visible prompt would want something other than the password (a user name, a
            // one-time code) that this prompt never asked for.
            freeResponses(answers, count);
            return PAM_CONV_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

bool pamCanStart(const std::string& service, const std::string& user)
{
    if (service.empty() || user.empty())
        return false;
    // With no password and no message list, a hidden prompt would end in PAM_CONV_ERR and messages
    // would be dropped.
    PamConversationData nothing;
    const pam_conv conversation{&pamConversation, &nothing};
    pam_handle_t* handle = nullptr;
    const int status = pam_start(service.c_str(), user.c_str(), &conversation, &handle);
    if (handle)
        pam_end(handle, status);
    return status == PAM_SUCCESS;
}

PamCheckResult pamCheckPassword(const std::string& service, const std::string& user,
                                const SecretBuffer& password, const std::string& tty)
{
    PamCheckResult result;
    // PAM keeps the pointer to `data` for the whole transaction, so it must live until pam_end.
    // Module messages land directly in the result that is returned.
    PamConversationData data{&password, &result.messages};
    const pam_conv conversation{&pamConversation, &data};
    pam_handle_t* handle = nullptr;
    int status = pam_start(service.c_str(), user.c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS) {
        result.status = status;
        result.statusText = pam_strerror(handle, status);
        result.outcome = PamOutcome::failed;
        if (handle)
            pam_end(handle, status);
        return result;
    }
    if (!tty.empty())
        pam_set_item(handle, PAM_TTY, tty.c_str());

    status = pam_authenticate(handle, 0);
    result.outcome = authenticationOutcome(status);
    if (result.outcome == PamOutcome::accepted) {
        // The account is asked about only after the password was accepted, so this step can only
        // turn an acceptance down.
        status = pam_acct_mgmt(handle, 0);
        // An expired password is still the owner's password: proof enough to reveal the screen,
        // and the owner cannot change it from here.
        if (status != PAM_SUCCESS && status != PAM_NEW_AUTHTOK_REQD)
            result.outcome = status == PAM_AUTHINFO_UNAVAIL || status == PAM_SYSTEM_ERR
                ? PamOutcome::failed
                : PamOutcome::refused;
    }
    // For an expired password this is PAM_NEW_AUTHTOK_REQD although the outcome is accepted, so
    // success must be read from `outcome`.
    result.status = status;
    result.statusText = pam_strerror(handle, status);
    pam_end(handle, status);
    return result;
}

} // namespace velmora::desktop

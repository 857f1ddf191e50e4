#pragma once

#include <string>
#include <vector>

struct pam_message;
struct pam_response;

namespace velmora::desktop {

class SecretBuffer;

// How one password check ended.
enum class PamOutcome {
    accepted,      // the password is the user's and the account may be used
    wrongPassword, // the stack refused the password
    refused,       // the password may be right but the account may not be used now
    failed,        // the stack itself could not do its work
};

struct PamCheckResult {
    PamOutcome outcome = PamOutcome::failed;
    // The PAM status code of the step that decided the outcome.
    int status = 0;
    // PAM's own wording of `status`.
    std::string statusText;
    // What the modules asked to show the user (error and information messages), in order.
    std::vector<std::string> messages;
};

// The name of the user this process runs as, from the password database; empty when unknown.
// Deliberately not $USER: the environment could name somebody else.
std::string currentUserName();

// Whether PAM can be started for `user` with `service` (the stack's files can be read and its
// modules set up). Starts and ends a transaction without asking anything.
bool pamCanStart(const std::string& service, const std::string& user);

// Checks `password` for `user` with `service`: authentication, then the account's validity.
// Blocks (a refused password typically takes seconds): never call it on the GUI thread.
// `tty` names the display for the modules' records; may be empty.
PamCheckResult pamCheckPassword(const std::string& service, const std::string& user,
                                const SecretBuffer& password, const std::string& tty);

// The conversation state handed to PAM: the only password it will give out, and where module
// messages go.
struct PamConversationData {
    const SecretBuffer* password = nullptr;
    std::vector<std::string>* messages = nullptr;
};

// The conversation function given to PAM. Answers hidden prompts with the password, records
// error and information messages, and refuses anything else (visible prompts, binary prompts,
// unknown styles) with PAM_CONV_ERR so the password never reaches a question it was not meant for.
int pamConversation(int count, const pam_message** messages, pam_response** responses, void* data);

} // namespace velmora::desktop

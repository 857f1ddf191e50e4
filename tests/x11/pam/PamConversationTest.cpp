/*
 * Calls the PAM conversation function directly with hand-built message arrays. One test walks a
 * table that pairs prompt styles with the status they must give; each row gets fresh messages,
 * output list and answer pointer, while one password buffer serves them all. The other test sends
 * requests whose count, message entry or application data is unusable.
 */
#include "platform/desktop/auth/PamCheck.h"
#include "platform/desktop/auth/SecretBuffer.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <security/pam_appl.h>

using namespace velmora::desktop;

namespace {

struct Exchange {
    const char* name;
    std::vector<int> styles;
    int expectedStatus;
};

// PAM's contract has the caller release answers with free(): the resp strings first, then the
// array that holds them. Messages without an answer have a null resp, which free() accepts.
void freeAnswers(pam_response* answers, std::size_t count)
{
    if (!answers)
        return;
    for (std::size_t i = 0; i < count; ++i)
        std::free(answers[i].resp);
    std::free(answers);
}

} // namespace

// The password goes to hidden prompts only; anything the prompt cannot honestly answer fails the
// whole exchange, and nothing is handed back then.
TEST(PamConversation, AnswersOnlyTheQuestionsItExpects)
{
    const Exchange exchanges[] = {
        {"hidden prompt", {PAM_PROMPT_ECHO_OFF}, PAM_SUCCESS},
        {"messages around it", {PAM_TEXT_INFO, PAM_PROMPT_ECHO_OFF, PAM_ERROR_MSG}, PAM_SUCCESS},
        {"visible prompt", {PAM_PROMPT_ECHO_ON}, PAM_CONV_ERR},
        {"visible after hidden", {PAM_PROMPT_ECHO_OFF, PAM_PROMPT_ECHO_ON}, PAM_CONV_ERR},
        {"binary prompt", {PAM_BINARY_PROMPT}, PAM_CONV_ERR},
        {"unknown style", {99}, PAM_CONV_ERR},
    };
    SecretBuffer password;
    password.append("s3cret", 6);
    for (const Exchange& exchange : exchanges) {
        SCOPED_TRACE(exchange.name);
        std::vector<pam_message> messages;
        for (int style : exchange.styles)
            messages.push_back({style, style == PAM_PROMPT_ECHO_OFF ? "Password: " : "note"});
        // Addresses are taken only once messages is complete, because a later push_back could
        // reallocate it and leave them dangling.
        std::vector<const pam_message*> pointers;
        for (const pam_message& message : messages)
            pointers.push_back(&message);
        std::vector<std::string> shown;
        PamConversationData data{&password, &shown};
        // Starts as a non-null marker, so the null check after a failed status passes only if the
        // call itself cleared the pointer.
        pam_response* answers = reinterpret_cast<pam_response*>(0x1);

        const int status = pamConversation(int(pointers.size()), pointers.data(), &answers, &data);

        EXPECT_EQ(status, exchange.expectedStatus);
        if (status != PAM_SUCCESS) {
            EXPECT_EQ(answers, nullptr);
            continue;
        }
        ASSERT_NE(answers, nullptr);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].msg_style == PAM_PROMPT_ECHO_OFF)
                EXPECT_STREQ(answers[i].resp, "s3cret");
            else
                EXPECT_EQ(answers[i].resp, nullptr);
        }
        // Holds because each successful row has exactly one hidden prompt: three messages leave 2
        // shown, a lone prompt leaves 0. A row with two prompts would need another formula.
        EXPECT_EQ(shown.size(), messages.size() - 1);
        freeAnswers(answers, messages.size());
    }
}

TEST(PamConversation, RefusesMalformedRequests)
{
    SecretBuffer password;
    PamConversationData data{&password, nullptr};
    const pam_message hidden{PAM_PROMPT_ECHO_OFF, "Password: "};
    const pam_message* one[] = {&hidden};
    const pam_message* missing[] = {nullptr};
    pam_response* answers = nullptr;
    // The message array is valid here, so in these two calls the count alone is wrong.
    EXPECT_EQ(pamConversation(0, one, &answers, &data), PAM_CONV_ERR);
    EXPECT_EQ(pamConversation(-1, one, &answers, &data), PAM_CONV_ERR);
    EXPECT_EQ(pamConversation(1, missing, &answers, &data), PAM_CONV_ERR);
    EXPECT_EQ(pamConversation(1, one, &answers, nullptr), PAM_CONV_ERR);
    EXPECT_EQ(answers, nullptr);
}

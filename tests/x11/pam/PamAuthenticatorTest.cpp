/*
 * Runs the PAM authenticator end to end on a real X server: it opens the password prompt, types
 * into it with synthetic input, and checks the replies, the keyboard grab, the stacking, the
 * position and that no password leaks. Most tests go through `Evaluation`, which ties a seat to an
 * authenticator and counts the replies. The order is to start, wait until the prompt is open and
 * holds the keyboard, type, then wait for the reply; keys sent before the grab could land
 * elsewhere. Waiting turns the event loop, which the prompt and the reply need in order to make
 * progress.
 */
#include "PromptDriver.h"

#include "platform/desktop/auth/PamAuthenticator.h"
#include "platform/desktop/auth/PasswordPrompt.h"
#include "platform/x11/session/X11Connection.h"
#include "platform/x11/auth/X11PromptSeat.h"
#include "platform/x11/panels/X11Stacking.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace velmora::x11;
using namespace velmora::desktop;
using namespace velmora::test;

namespace {

const QString reason = QStringLiteral("reveal your Velmora-covered workspace");

QString rightPassword()
{
    // Read from the environment on each call, so the variable must hold the password that the PAM
    // services used by these tests accept.
    return qEnvironmentVariable("VELMORA_TEST_PASSWORD");
}

// One evaluation, its replies counted.
struct Evaluation {
    explicit Evaluation(const std::string& service = "velmora")
        : authenticator(seat, service)
    {
    }

    void start()
    {
        // The callback captures `this`, so the object must stay in place while a reply can still
        // come. `replies` is not reset here; a caller that reuses the object has to set it to 0
        // first.
        authenticator.evaluate(reason, [this](bool success) {
            ++replies;
            result = success;
        });
    }

    // Dereferences without a check, so call it only while a prompt is open. After a reply
    // `openPrompt()` is null.
    PasswordPrompt& prompt() { return *authenticator.prompt(); }
    // Tests for an open prompt first, which keeps `prompt()` from dereferencing null. The grab is
    // a separate condition because the window can exist before it holds the keyboard.
    bool promptReady() { return authenticator.openPrompt() && prompt().hasKeyboardGrab(); }
    bool replied() const { return replies > 0; }

    // Has to be declared before `authenticator`: members are built in declaration order, and the
    // constructor passes the seat on.
    X11PromptSeat seat;
    PamAuthenticator authenticator;
    int replies = 0;
    // Empty until the first reply, so a missing reply is not mistaken for a refusal.
    std::optional<bool> result;
};

// Matches the whole label exactly and returns null when no button has it, so callers must check.
QPushButton* button(PasswordPrompt& prompt, const QString& text)
{
    for (auto* candidate : prompt.findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

} // namespace

TEST(PamAuthenticator, CanEvaluateOnlyWhenItsServiceStarts)
{
    struct Case {
        std::string service;
        bool available;
    };
    // The test's PAM has "velmora" but no "other" to fall back to, like a system whose PAM
    // configuration cannot serve the program.
    for (const Case& c : {Case{"velmora", true}, Case{"velmora-not-configured", false}, Case{"", false}}) {
        SCOPED_TRACE(c.service);
        // A new seat and authenticator for each service keep one case from affecting the next.
        X11PromptSeat seat;
        PamAuthenticator authenticator(seat, c.service);
        EXPECT_EQ(authenticator.canEvaluate(), c.available);
    }
}

TEST(PamAuthenticator, RightPasswordTypedWithEnterRepliesTrueOnceAndGivesTheKeyboardBack)
{
    Evaluation evaluation;
    evaluation.start();
    ASSERT_TRUE(waitUntil([&] { return evaluation.promptReady(); }));
    EXPECT_EQ(evaluation.prompt().windowTitle(), QStringLiteral("Velmora authentication"));
    const WindowIdentity identity = windowIdentity(evaluation.prompt());
    // The class property is two null-terminated strings, 7 + 1 + 7 + 1 = 16 bytes. The length is
    // passed explicitly because the array would otherwise end at the first null.
    EXPECT_EQ(identity.windowClass, QByteArray("velmora\0Velmora\0", 16));
    EXPECT_TRUE(identity.overrideRedirect);
    EXPECT_FALSE(keyboardIsFree()) << "the prompt holds the keyboard while open";

    // Starts as true so that only a call with false can change it. The check follows with no turn
    // of the event loop between, so the refusal has to come from within `evaluate` itself.
    bool secondReply = true;
    evaluation.authenticator.evaluate(reason, [&](bool success) { secondReply = success; });
    EXPECT_FALSE(secondReply) << "a second evaluation while one is open is refused at once";
    EXPECT_TRUE(evaluation.authenticator.openPrompt()) << "and leaves the first one open";

    ASSERT_TRUE(typeKeys(rightPassword()));
    ASSERT_TRUE(waitUntil([&] { return evaluation.replied(); }));
    EXPECT_EQ(evaluation.result, true);
    EXPECT_EQ(evaluation.authenticator.openPrompt(), nullptr);
    // Polled rather than tested once, since the release of the grab may reach the server after the
    // reply was delivered.
    EXPECT_TRUE(waitUntil([] { return keyboardIsFree(); }));

    // The condition never holds, so this just turns the event loop for 200 ms and gives an
    // unwanted second reply time to arrive.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(evaluation.replies, 1);
}

// A refused password takes about a second here (a real stack takes 2 to 3): the GUI keeps
// turning all that time, and the prompt stays up saying why, ready for another try.
TEST(PamAuthenticator, WrongPasswordKeepsThePromptAnsweringAndLetsTheUserRetry)
{
    Evaluation evaluation("velmora-slow");
    evaluation.start();
    ASSERT_TRUE(waitUntil([&] { return evaluation.promptReady(); }));

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(20);
    // Measures stalls from inside the event loop: ticks are due every 20 ms, so a loop blocked for
    // 600 ms shows up as a gap of about 600. `lastTick` starts at 0 together with the clock, so
    // the first gap counts from the start of the measurement.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    ASSERT_TRUE(typeKeys(QStringLiteral("not-the-password")));
    // The check must be seen to begin before its end is awaited; otherwise the wait for
    // `!isChecking()` could succeed before PAM was asked at all.
    ASSERT_TRUE(waitUntil([&] { return evaluation.prompt().isChecking(); }));
    clock.start();
    ticker.start();
    ASSERT_TRUE(waitUntil([&] { return !evaluation.prompt().isChecking(); }));
    const qint64 checkTook = clock.elapsed();
    ticker.stop();

    EXPECT_GE(checkTook, 500) << "the refusal was not delayed, so this proves nothing";
    // The limit lies below the 500 ms minimum above, so a check that blocked the loop for its
    // whole length would exceed it.
    EXPECT_LT(longestGap, 400) << "the event loop stalled while PAM was checking";
    // A refusal is not a reply: the callback stays silent while the user can still try again.
    EXPECT_FALSE(evaluation.replied());
    EXPECT_TRUE(evaluation.authenticator.openPrompt());
    EXPECT_EQ(evaluation.prompt().statusText(), QStringLiteral("Wrong password. Try again."));
    EXPECT_TRUE(evaluation.prompt().hasKeyboardGrab());

    // Taken only when the variable names a directory, and a failed capture does not fail the test.
    // The margin is 30 pixels on each side: a 400x200 frame at 760,440 is cropped as
    // 460x260+730+410.
    if (const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        const QRect frame = evaluation.prompt().frameGeometry().adjusted(-30, -30, 30, 30);
        QProcess::execute(QStringLiteral("/usr/bin/import"),
                          {"-window", "root", "-crop",
                           QStringLiteral("%1x%2+%3+%4").arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y()),
                           "+repage", dir + QStringLiteral("/password-prompt-retry.png")});
    }

    // Typed into the same prompt without clearing it first, so acceptance also shows that the
    // refused text did not stay in the field.
    ASSERT_TRUE(typeKeys(rightPassword()));
    ASSERT_TRUE(waitUntil([&] { return evaluation.replied(); }));
    EXPECT_EQ(evaluation.result, true);
    EXPECT_EQ(evaluation.replies, 1);
}

TEST(PamAuthenticator, CancelRepliesFalseAndTheNextEvaluationStartsAfresh)
{
    struct Way {
        const char* name;
        std::function<bool(PasswordPrompt&)> cancel;
    };
    // Both ways leave a half-typed password behind, which the last evaluation relies on to show
    // that it was dropped.
    const Way ways[] = {
        {"Escape", [](PasswordPrompt&) { return typeKeys(QStringLiteral("half"), QStringLiteral("Escape")); }},
        {"Cancel button",
         [](PasswordPrompt& prompt) {
             // The button is looked up before typing, so a missing one fails without sending keys.
             // The empty second argument leaves the text unsubmitted, so that the click is what
             // ends the prompt.
             QPushButton* cancel = button(prompt, QStringLiteral("Cancel"));
             return cancel && typeKeys(QStringLiteral("half"), QString()) && clickOn(*cancel);
         }},
    };
    // One object serves all rounds on purpose: state left in the authenticator by a cancelled
    // round would disturb the next.
    Evaluation evaluation;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Without the reset `replied()` would still hold from the previous round, and the wait
        // below would end at once.
        evaluation.replies = 0;
        evaluation.start();
        ASSERT_TRUE(waitUntil([&] { return evaluation.promptReady(); }));
        ASSERT_TRUE(way.cancel(evaluation.prompt()));
        ASSERT_TRUE(waitUntil([&] { return evaluation.replied(); }));
        EXPECT_EQ(evaluation.result, false);
        EXPECT_EQ(evaluation.authenticator.openPrompt(), nullptr);
        EXPECT_TRUE(waitUntil([] { return keyboardIsFree(); }));
    }

    // What was typed before cancelling is gone: the right password alone is accepted.
    evaluation.replies = 0;
    evaluation.start();
    ASSERT_TRUE(waitUntil([&] { return evaluation.promptReady(); }));
    ASSERT_TRUE(typeKeys(rightPassword()));
    ASSERT_TRUE(waitUntil([&] { return evaluation.replied(); }));
    EXPECT_EQ(evaluation.result, true);
}

TEST(PamAuthenticator, CancelWhileCheckingRepliesOnceAndDropsTheLateResult)
{
    Evaluation evaluation("velmora-slow");
    evaluation.start();
    ASSERT_TRUE(waitUntil([&] { return evaluation.promptReady(); }));
    ASSERT_TRUE(typeKeys(QStringLiteral("not-the-password")));
    // Escape has to arrive while PAM is still working. Sent earlier, it would cancel a prompt with
    // no check in progress and there would be no late result to drop.
    ASSERT_TRUE(waitUntil([&] { return evaluation.prompt().isChecking(); }));
    ASSERT_TRUE(typeKeys(QString(), QStringLiteral("Escape")));
    ASSERT_TRUE(waitUntil([&] { return evaluation.replied(); }));
    EXPECT_EQ(evaluation.result, false);
    EXPECT_EQ(evaluation.authenticator.openPrompt(), nullptr);

    waitUntil([] { return false; }, 1600); // past the refusal's delay
    // If the refusal that PAM delivers after the cancel were passed on, the count would be 2.
    EXPECT_EQ(evaluation.replies, 1);
    EXPECT_EQ(evaluation.authenticator.openPrompt(), nullptr);
}

namespace {

// The children of `window`'s parent, bottom to top: the root's, or the Composite overlay's where
// covers and the prompt stand while no compositor runs.
std::vector<quint32> siblingsOf(quint32 window)
{
    std::vector<quint32> ids;
    xcb_connection_t* c = connection();
    xcb_window_t parent = rootWindow();
    // Asks for the parent first and then for that parent's children, because the window need not
    // be a direct child of the root. If the first query fails, the root is used.
    if (auto* own = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
        parent = own->parent;
        std::free(own);
    }
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // The child list lies inside the reply, so it is copied before the reply is freed. A
        // failed query gives an empty list.
        ids.assign(children, children + xcb_query_tree_children_length(tree));
    }
    std::free(tree);
    return ids;
}

} // namespace

// The windows kept in level order restack whenever a foreign window comes above them; the prompt
// must stay above the lowered covers through that.
TEST(PamAuthenticator, PromptStaysAboveTheCoversWhenOurWindowsAreRestacked)
{
    // Declared first so that it outlives the seat, which is given a pointer to it.
    X11Stacking stacking;
    QWindow cover;
    // The bypass flag keeps a window manager from placing or restacking the cover, which leaves
    // its order to the stacking under test.
    cover.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setGeometry(0, 0, 1920, 1080);
    stacking.add(&cover, 3, true); // firm, as covers are
    cover.show();
    ASSERT_TRUE(waitUntil([&] { return cover.isExposed(); }));

    X11PromptSeat seat(&stacking);
    PamAuthenticator authenticator(seat, "velmora");
    bool replied = false;
    authenticator.evaluate(reason, [&](bool) { replied = true; });
    ASSERT_TRUE(waitUntil([&] { return authenticator.openPrompt() && authenticator.prompt()->hasKeyboardGrab(); }));
    const auto prompt = static_cast<quint32>(authenticator.prompt()->winId());

    const auto coverId = static_cast<quint32>(cover.winId());
    const auto promptOverCover = [&] {
        const std::vector<quint32> order = siblingsOf(prompt);
        // The prompt must be topmost with the cover directly below: {other, cover, prompt} passes,
        // {cover, other, prompt} does not. The size test comes first because `size() - 2` would
        // wrap around on a shorter list. A cover under a different parent is not in the list, so
        // that fails too.
        return order.size() >= 2 && order.back() == prompt && order[order.size() - 2] == coverId;
    };
    // Both settle where firm windows live (the overlay is taken at the end of a turn).
    ASSERT_TRUE(waitUntil(promptOverCover));
    stacking.bringToFront(&cover); // as when the covers are replaced after a change of screens
    EXPECT_TRUE(waitUntil(promptOverCover));

    // Ends the evaluation while `replied` still exists, as the callback holds a reference to it.
    ASSERT_TRUE(typeKeys(QString(), QStringLiteral("Escape")));
    ASSERT_TRUE(waitUntil([&] { return replied; }));
    cover.hide();
}

TEST(PamAuthenticator, PromptOpensCentredOnTheScreenUnderThePointer)
{
    // Two monitors side by side on the one X screen.
    ASSERT_TRUE(QProcess::execute("xrandr", {"--setmonitor", "LEFT", "960/254x1080/286+0+0", "screen"}) == 0);
    // The format is pixels/millimetres for width and height, then the offset, so this monitor
    // covers x from 960 to 1919. `none` gives it no output, because the other monitor already took
    // the one there is.
    ASSERT_TRUE(QProcess::execute("xrandr", {"--setmonitor", "RIGHT", "960/254x1080/286+960+0", "none"}) == 0);
    // Runs on every way out from here on, including a failed assertion, so that later tests find a
    // single monitor again.
    const auto restore = qScopeGuard([] {
        QProcess::execute("xrandr", {"--delmonitor", "RIGHT"});
        QProcess::execute("xrandr", {"--delmonitor", "LEFT"});
    });
    // Qt learns of the monitors through events, so the prompt may open only after both are known
    // to it.
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "1500", "300"}));

    Evaluation evaluation;
    evaluation.start();
    ASSERT_TRUE(waitUntil([&] { return evaluation.promptReady(); }));
    const QRect frame = evaluation.prompt().frameGeometry();
    // The right monitor's centre is 960 + 960 / 2 = 1440 across and 1080 / 2 = 540 down. The
    // pointer at 1500,300 is away from it, so a prompt centred on the pointer would fail; the
    // tolerance of 2 absorbs rounding.
    EXPECT_NEAR(frame.center().x(), 960 + 480, 2);
    EXPECT_NEAR(frame.center().y(), 540, 2);
    ASSERT_TRUE(typeKeys(QString(), QStringLiteral("Escape")));
    ASSERT_TRUE(waitUntil([&] { return evaluation.replied(); }));
}

// Everything this process prints while passwords are typed, refused and accepted, and every
// file it leaves in its home, is searched for the passwords.
TEST(PamAuthenticator, TypedPasswordsReachNoOutputAndNoFile)
{
    const QString wrongPassword = QStringLiteral("Marmot-Lantern-58");
    QTemporaryFile output;
    ASSERT_TRUE(output.open());

    // While the passwords are typed, everything the process prints goes to `output`; failures
    // are only noted then, and reported once the output is back.
    QString failure;
    // Flushed before the switch, so that text buffered earlier goes to the real output and not
    // into the capture.
    fflush(stdout);
    fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    dup2(output.handle(), STDOUT_FILENO);
    dup2(output.handle(), STDERR_FILENO);
    {
        // The inner scope destroys the evaluation while output is still redirected, so whatever
        // its teardown prints is captured too.
        Evaluation evaluation("velmora-slow");
        evaluation.start();
        // The steps are chained so that one runs only if those before it succeeded. For the
        // refusal both a status text and the end of checking are required, since not checking also
        // holds before the check starts.
        if (!waitUntil([&] { return evaluation.promptReady(); }))
            failure = QStringLiteral("the prompt did not open");
        else if (!typeKeys(wrongPassword)
                 || !waitUntil([&] { return !evaluation.prompt().statusText().isEmpty() && !evaluation.prompt().isChecking(); }))
            failure = QStringLiteral("the wrong password was not refused");
        else if (!typeKeys(rightPassword()) || !waitUntil([&] { return evaluation.replied(); }) || evaluation.result != true)
            failure = QStringLiteral("the right password was not accepted");
        // A known marker in the stream: finding it later shows that the redirection worked, so a
        // search without hits means something.
        qWarning("velmora test: the flow ran and the capture works");
    }
    // Flushed again before switching back, or text still in the buffers would escape the search.
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);

    // Opened anew by name, which starts reading at the beginning; the handle used for capturing
    // has its position where the writing ended.
    QFile captured(output.fileName());
    ASSERT_TRUE(captured.open(QIODevice::ReadOnly));
    const QByteArray printed = captured.readAll();
    ASSERT_TRUE(printed.contains("the capture works"));

    // `haystacks` and `searched` run in parallel: the same index gives the content and the name of
    // its source, so both must be appended to together.
    QList<QByteArray> haystacks{printed};
    QStringList searched{QStringLiteral("the output")};
    for (const QString& root : {qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_RUNTIME_DIR")}) {
        QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // Files that cannot be opened are skipped, and both lists stay in step.
            if (file.open(QIODevice::ReadOnly)) {
                haystacks.append(file.readAll());
                searched.append(file.fileName());
            }
        }
    }
    for (const QString& password : {rightPassword(), wrongPassword}) {
        const QByteArray utf8 = password.toUtf8();
        // Covers a raw dump of a QString's memory, which a UTF-8 search would miss. Each code unit
        // takes two bytes, hence the doubled size: on a little-endian machine "ab" is 61 00 62 00.
        const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
        for (qsizetype i = 0; i < haystacks.size(); ++i) {
            // The message names the place and not the password, so a failure does not print it.
            EXPECT_FALSE(haystacks[i].contains(utf8) || haystacks[i].contains(utf16))
                << "found in " << qPrintable(searched[i]);
        }
    }
}

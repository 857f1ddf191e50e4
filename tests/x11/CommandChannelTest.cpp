// The shell-command socket: known words run their command once; anything else runs nothing.
#include "platform/x11/CommandChannel.h"
#include "platform/x11/CommandClient.h"
#include "platform/x11/RuntimeDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <atomic>
#include <thread>

using namespace velmora;
using namespace velmora::x11;

namespace {

// The client blocks until it is answered, so it runs on its own thread while the event loop serves it.
SendResult sendServed(const QString& path, const QByteArray& word, QByteArray* reply = nullptr) {
    std::atomic<bool> done = false;
    SendResult result = SendResult::notRunning;
    std::thread client([&] {
        result = sendCommand(path, word, reply);
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    // Commands run at the next turn of the event loop, after the answer.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result;
}

} // namespace

TEST(CommandChannel, RunsKnownWordsAndIgnoresEverythingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    std::vector<Command> ran;
    CommandChannel channel([&ran](Command c) { ran.push_back(c); });
    QString error;
    ASSERT_TRUE(channel.listen(path, &error)) << error.toStdString();

    struct Case {
        QByteArray word;
        SendResult expected;
    };
    const std::vector<Case> cases = {
        {"blur-area", SendResult::delivered}, {"cover", SendResult::delivered},
        {"clear", SendResult::delivered},     {"toggle", SendResult::delivered},
        {"Cover", SendResult::refused},       {"cover; rm -rf ~", SendResult::refused},
        {"", SendResult::refused},            {QByteArray(200, 'x'), SendResult::refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sendServed(path, c.word), c.expected) << c.word.constData();
    EXPECT_EQ(ran, (std::vector<Command>{Command::blurArea, Command::cover, Command::clear, Command::toggle}));
    EXPECT_EQ(sendCommand(dir.filePath(QStringLiteral("nobody.sock")), "cover"), SendResult::notRunning);
}

TEST(CommandChannel, StatusPrintsOneSafeLineAndRunsNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    std::vector<Command> ran;
    QString message;
    CommandChannel channel([&ran](Command c) { ran.push_back(c); }, [&message] { return message; });
    QString error;
    ASSERT_TRUE(channel.listen(path, &error)) << error.toStdString();

    struct Case {
        QString message;
        QByteArray printed;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Shortcut \u2318" "1 unavailable"), "Shortcut \xe2\x8c\x98" "1 unavailable"},
        {QString(), ""},
        // An application's name can carry anything: no line breaks, no terminal escapes get through.
        {QStringLiteral("Attached to x\n\x1b]0;owned\x07\u009b2J"), "Attached to x  ]0;owned  2J"},
        {QString(600, u'\u00e9'), QString(256, u'\u00e9').toUtf8()},
    };
    for (const Case& c : cases) {
        message = c.message;
        QByteArray reply = "unset";
        EXPECT_EQ(sendServed(path, "status", &reply), SendResult::delivered);
        EXPECT_EQ(reply, c.printed);
    }
    EXPECT_TRUE(ran.empty());
}

TEST(RuntimeDir, RefusesAFolderOthersCanEnter) {
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    QString error;
    const auto folder = RuntimeDir::prepare(&error);
    ASSERT_TRUE(folder.has_value()) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(stat(folder->toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod(folder->toLocal8Bit().constData(), 0755);
    EXPECT_FALSE(RuntimeDir::prepare(&error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("open to other users"))) << error.toStdString();
    qputenv("XDG_RUNTIME_DIR", old);
}

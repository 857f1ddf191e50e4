// The shell-command socket: known words run their command once; anything else runs nothing.
#include "platform/desktop/commands/CommandChannel.h"
#include "platform/desktop/commands/CommandClient.h"
#include "platform/desktop/commands/RuntimeDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

using namespace velmora;
using namespace velmora::desktop;

namespace {

// A client blocks until it is answered, so it runs on its own thread while the event loop serves it.
template <typename Call>
auto served(Call call) {
    // The client thread sets this flag while the loop below polls it, so it has to be atomic. The
    // result needs no such care, as it is read only after join().
    std::atomic<bool> done = false;
    // Stays empty until the call returns, so an answer type needs no default constructor. An
    // answer that is itself an optional, as from queryStatus, is simply nested one level deeper.
    std::optional<decltype(call())> result;
    std::thread client([&] {
        result = call();
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    // The 8 seconds bound only the event processing: join() below still waits for the call itself
    // to return.
    while (!done && clock.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    // Commands run at the next turn of the event loop, after the answer.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *result;
}

SendResult sendServed(const QString& path, const QByteArray& word) {
    return served([&] { return sendCommand(path, word); });
}

} // namespace

TEST(CommandChannel, RunsKnownWordsAndIgnoresEverythingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    // Declared before the channel, whose callback holds a reference to it, so that it is destroyed
    // after the channel.
    std::vector<Command> ran;
    CommandChannel channel([&ran](Command c) { ran.push_back(c); });
    QString error;
    ASSERT_TRUE(channel.listen(path, &error)) << error.toStdString();

    struct Case {
        QByteArray word;
        SendResult expected;
    };
    // The accepted words come in the order that the check on ran expects. "Cover" shows that case
    // matters, and "cover; rm -rf ~" that a known word at the start is not enough.
    const std::vector<Case> cases = {
        {"blur-area", SendResult::delivered}, {"cover", SendResult::delivered},
        {"clear", SendResult::delivered},     {"toggle", SendResult::delivered},
        {"Cover", SendResult::refused},       {"cover; rm -rf ~", SendResult::refused},
        {"", SendResult::refused},            {QByteArray(200, 'x'), SendResult::refused},
        // A channel with no report to give refuses the query like any unknown word.
        {"status", SendResult::refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sendServed(path, c.word), c.expected) << c.word.constData();
    // Comparing the whole list checks three things at once: each accepted word ran exactly once,
    // in the order sent, and none of the refused words added an entry.
    EXPECT_EQ(ran, (std::vector<Command>{Command::blurArea, Command::cover, Command::clear, Command::toggle}));
    // Nobody listens at this path, so the call needs no event loop to answer it and can run on
    // this thread. Sent to the live channel this way, it would block the very thread that has to
    // serve it.
    EXPECT_EQ(sendCommand(dir.filePath(QStringLiteral("nobody.sock")), "cover"), SendResult::notRunning);
}

TEST(CommandChannel, StatusAnswersWithTheReportAndRunsNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    std::vector<Command> ran;
    // The second callback supplies the report. Without one, as in the test above, the same query
    // is refused.
    CommandChannel channel([&ran](Command c) { ran.push_back(c); }, [] { return QByteArray("masks: 2\n"); });
    QString error;
    ASSERT_TRUE(channel.listen(path, &error)) << error.toStdString();

    const std::optional<QByteArray> report = served([&] { return queryStatus(path, 64); });
    EXPECT_EQ(report, QByteArray("masks: 2\n"));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queryStatus(dir.filePath(QStringLiteral("nobody.sock")), 64), std::nullopt);
}

TEST(CommandChannel, TheSocketIsOursAloneAndASilentClientIsDropped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    // Outlives the inner block, whose closing brace destroys the channel so that the last check
    // can see whether the socket file went with it.
    std::vector<Command> ran;
    {
        CommandChannel channel([&ran](Command c) { ran.push_back(c); });
        QString error;
        ASSERT_TRUE(channel.listen(path, &error)) << error.toStdString();
        struct stat st {};
        // lstat does not follow links, so the type and mode checked below are those of the path
        // itself.
        ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // The mask drops the file type bits. 0600 leaves read and write to the owner alone, and on
        // Linux connecting to a socket file takes write permission.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // Half a word, then nothing: the channel hangs up after its deadline and runs nothing.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the copy stops one byte short, so the path always ends in
        // a null byte.
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
        // A Unix stream connection completes once it is queued at the listening socket, so this
        // succeeds before the event loop has run and the channel has taken it.
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(fd, "cov", 3, 0), 3);
        QElapsedTimer clock;
        clock.start();
        bool closed = false;
        // The channel lives on this thread, so its deadline can only fire while events are
        // processed here.
        while (!closed && clock.elapsed() < 6000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            char c = 0;
            // recv gives 0 only when the other end has hung up. With nothing to read the
            // non-blocking socket gives -1, and a byte of an answer gives 1; both keep the loop
            // going.
            closed = ::recv(fd, &c, 1, 0) == 0;
        }
        ::close(fd);
        EXPECT_TRUE(closed);
        // The lower bound matters too: a channel that hung up at the first incomplete read would
        // also drop honest clients whose word arrives in pieces.
        EXPECT_GE(clock.elapsed(), 1500);
        EXPECT_TRUE(ran.empty());
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "the socket goes with the channel";
}

TEST(RuntimeDir, RefusesAFolderOthersCanEnter) {
    QTemporaryDir dir;
    // The environment belongs to the whole process, so the old value is kept and put back for the
    // tests that follow.
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    QString error;
    // The temporary folder is new and empty, so this call has to create the folder itself, and the
    // mode checked below is the one it was created with.
    const auto folder = RuntimeDir::prepare(&error);
    ASSERT_TRUE(folder.has_value()) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(stat(folder->toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // 0755 lets other users list and enter the folder. The second call finds it already there and
    // must refuse it, not hand it out because it exists.
    chmod(folder->toLocal8Bit().constData(), 0755);
    EXPECT_FALSE(RuntimeDir::prepare(&error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("open to other users"))) << error.toStdString();
    qputenv("XDG_RUNTIME_DIR", old);
}

// Whatever a previous run (or a slip of the user's) left at the socket's path in our private
// folder is cleared; what cannot be cleared is named in the error instead of failing in silence.
TEST(CommandChannel, ClearsWhatIsLeftAtItsPathOrSaysWhatIsInTheWay) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    // Each entry leaves something different at the path, and listen() must replace it with a
    // working socket.
    const std::vector<Case> usable = {
        {"a stale socket",
         [](const QString& p) {
             // bind() creates the socket file and close() does not remove it, which leaves what a
             // killed process would: a path with nobody listening behind it.
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray native = QFile::encodeName(p);
             // Copies no terminator; the zeroed address supplies it as long as the path is shorter
             // than sun_path.
             std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(fd);
         }},
        {"an empty folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }},
        {"a file", [](const QString& p) { ASSERT_TRUE(QFile(p).open(QIODevice::WriteOnly)); }},
        {"a FIFO", [](const QString& p) { ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
    };
    // Every turn uses the same path. The channel removes its socket when the turn ends, so the
    // next make() finds the path free.
    for (const Case& c : usable) {
        const QString path = dir.filePath(QStringLiteral("s.sock"));
        c.make(path);
        std::vector<Command> ran;
        CommandChannel channel([&ran](Command command) { ran.push_back(command); });
        QString error;
        ASSERT_TRUE(channel.listen(path, &error)) << c.name << ": " << error.toStdString();
        // A true result from listen() is not taken as proof: a command has to get through the new
        // socket as well.
        EXPECT_EQ(sendServed(path, "cover"), SendResult::delivered) << c.name;
        EXPECT_EQ(ran, std::vector<Command>{Command::cover}) << c.name;
    }

    // A folder with something in it is not ours to empty.
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    // Creates both the folder at the socket's path and the one inside it, so the path cannot be
    // cleared without deleting content.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/keep")));
    CommandChannel channel([](Command) {});
    QString error;
    EXPECT_FALSE(channel.listen(path, &error));
    EXPECT_TRUE(error.contains(path) && error.contains(QStringLiteral("folder"))) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/keep")));
}

// Another user who may write to $XDG_RUNTIME_DIR could rename our folder away and take its
// name: such a runtime folder is passed over for a private one of ours, and the choice is told.
TEST(RuntimeDir, PassesOverARuntimeFolderOthersCanWriteTo) {
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());

    QString error, notice;
    // QTemporaryDir makes its folder accessible to the owner only, so this first call uses it and
    // has nothing to tell.
    EXPECT_EQ(RuntimeDir::prepare(&error, &notice), dir.path() + QStringLiteral("/velmora"));
    EXPECT_TRUE(notice.isEmpty());

    // The velmora folder made by the first call is still inside and still private, but now that
    // anyone may write to its parent that no longer counts.
    chmod(dir.path().toLocal8Bit().constData(), 0777);
    const auto folder = RuntimeDir::prepare(&error, &notice);
    ASSERT_TRUE(folder.has_value()) << error.toStdString();
    EXPECT_EQ(*folder, RuntimeDir::fallbackPath());
    EXPECT_TRUE(notice.contains(QStringLiteral("writable by other users")) && notice.contains(*folder))
        << notice.toStdString();
    struct stat st {};
    // With lstat, a link planted at the fallback path would fail the folder check below instead of
    // passing for its target.
    ASSERT_EQ(lstat(folder->toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    chmod(dir.path().toLocal8Bit().constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", old);
}

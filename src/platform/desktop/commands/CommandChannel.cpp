#include "platform/desktop/commands/CommandChannel.h"

#include "platform/desktop/commands/CommandWords.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::desktop {

namespace {

// How long a client may take to send its line.
constexpr int kClientDeadlineMs = 2000;

bool peerIsUs(int fd) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Clears the socket's path of a stale entry of ours; an error text when something stays there.
QString clearPath(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (lstat(native.constData(), &st) != 0)
        return errno == ENOENT ? QString()
                               : QStringLiteral("%1 cannot be read: %2").arg(path, systemError(errno));
    if (st.st_uid != getuid())
        return QStringLiteral("%1 is in the way and belongs to another user").arg(path);
    if (S_ISDIR(st.st_mode)) {
        // Only an empty folder goes: what someone put into one is not ours to delete.
        if (rmdir(native.constData()) != 0)
            return QStringLiteral("%1 is a folder that cannot be removed (%2)").arg(path, systemError(errno));
        return {};
    }
    if (unlink(native.constData()) != 0)
        return QStringLiteral("%1 is in the way and cannot be removed (%2)").arg(path, systemError(errno));
    return {};
}

// One client's connection: closed when this goes (on its answer, its deadline or its leaving).
class Client : public QObject {
public:
    Client(int fd, QObject* parent) : QObject(parent), fd_(fd), reader_(fd, QSocketNotifier::Read, this) {}
    ~Client() override { ::close(fd_); }

    int fd() const { return fd_; }
    QSocketNotifier& reader() { return reader_; }
    QByteArray buffer;

private:
    int fd_;
    QSocketNotifier reader_;
};

} // namespace

CommandChannel::CommandChannel(std::function<void(Command)> run, std::function<QByteArray()> status,
                               QObject* parent)
    : QObject(parent), run_(std::move(run)), status_(std::move(status)) {}

CommandChannel::~CommandChannel() {
    delete notifier_;
    if (fd_ >= 0) {
        ::close(fd_);
        QFile::remove(path_);
    }
}

bool CommandChannel::listen(const QString& socketPath, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (fd_ >= 0)
        return fail(QStringLiteral("already listening at %1").arg(path_));
    if (const QString blocked = clearPath(socketPath); !blocked.isEmpty())
        return fail(blocked);
    const QByteArray native = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || size_t(native.size()) >= sizeof address.sun_path)
        return fail(QStringLiteral("cannot listen at %1: the path is too long").arg(socketPath));
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QStringLiteral("cannot listen at %1: %2").arg(socketPath, systemError(errno)));
    // Our user's alone from the moment its name exists: Linux gives the bound name the socket's mode.
    if (fchmod(fd, S_IRUSR | S_IWUSR) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        const int why = errno;
        ::close(fd);
        return fail(QStringLiteral("cannot listen at %1: %2").arg(socketPath, systemError(why)));
    }
    fd_ = fd;
    path_ = socketPath;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CommandChannel::accept);
    return true;
}

void CommandChannel::accept() {
    for (;;) {
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: none left; anything else: try again at the next notice
        }
        if (!peerIsUs(fd)) {
            ::close(fd);
            continue;
        }
        serve(fd);
    }
}

void CommandChannel::serve(int fd) {
    auto* client = new Client(fd, this);
    // A client that never finishes its line is dropped rather than kept forever.
    QTimer::singleShot(kClientDeadlineMs, client, [client] { client->deleteLater(); });
    connect(&client->reader(), &QSocketNotifier::activated, client, [this, client] {
        char chunk[256];
        const ssize_t n = recv(client->fd(), chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) { // gone, or broken
            client->reader().setEnabled(false);
            client->deleteLater();
            return;
        }
        client->buffer.append(chunk, n);
        const qsizetype newline = client->buffer.indexOf('\n');
        if (newline < 0) {
            if (client->buffer.size() > kMaxLine) {
                client->reader().setEnabled(false);
                client->deleteLater();
            }
            return;
        }
        // At most kMaxLine bytes of the line count: a longer one is no word of ours.
        const QByteArray line = client->buffer.left(std::min<qsizetype>(newline + 1, kMaxLine));
        client->reader().setEnabled(false);
        answer(client->fd(), line.trimmed());
        client->deleteLater();
    });
}

void CommandChannel::answer(int fd, const QByteArray& word) {
    // Answers are a few hundred bytes at most: a fresh socket's buffer takes them whole. A client
    // that has gone costs nothing (no SIGPIPE).
    auto send = [fd](const QByteArray& data) {
        ::send(fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL);
    };
    if (word == kStatusWord && status_) {
        send(status_());
        return;
    }
    const std::optional<Command> command = commandForWord(word);
    if (!command)
        return;
    send("ok\n");
    // Run after answering: the command may open windows and take its time.
    const Command c = *command;
    QTimer::singleShot(0, this, [this, c] { run_(c); });
}

} // namespace velmora::desktop

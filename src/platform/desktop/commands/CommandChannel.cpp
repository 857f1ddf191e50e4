#include "platform/desktop/commands/CommandChannel.h"

#include "platform/desktop/commands/CommandWords.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::desktop {

namespace {

bool peerIsUs(const QLocalSocket* socket) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    const int fd = static_cast<int>(socket->socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Clears the socket's path of a stale entry of ours; an error text when something stays there.
QString clearPath(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (lstat(native.constData(), &st) != 0)
        return errno == ENOENT ? QString() : QStringLiteral("%1 cannot be read: %2").arg(path, systemError(errno));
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

} // namespace

CommandChannel::CommandChannel(std::function<void(Command)> run, std::function<QByteArray()> status,
                               QObject* parent)
    : QObject(parent), run_(std::move(run)), status_(std::move(status)), server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, &CommandChannel::accept);
}

CommandChannel::~CommandChannel() {
    const QString path = server_->fullServerName();
    server_->close();
    if (!path.isEmpty())
        QFile::remove(path);
}

bool CommandChannel::listen(const QString& socketPath, QString* error) {
    if (const QString blocked = clearPath(socketPath); !blocked.isEmpty()) {
        if (error)
            *error = blocked;
        return false;
    }
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath)) {
        if (error)
            *error = QStringLiteral("cannot listen at %1: %2").arg(socketPath, server_->errorString());
        return false;
    }
    return true;
}

void CommandChannel::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsUs(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void CommandChannel::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A client that never finishes its line is dropped rather than kept forever.
    QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxLine)
                socket->abort();
            return;
        }
        const QByteArray word = socket->readLine(kMaxLine + 1).trimmed();
        if (word == kStatusWord && status_) {
            socket->write(status_());
            socket->flush();
            socket->disconnectFromServer();
            return;
        }
        const std::optional<Command> command = commandForWord(word);
        if (!command) {
            socket->abort();
            return;
        }
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
        // Run after answering: the command may open windows and take its time.
        const Command c = *command;
        QTimer::singleShot(0, this, [this, c] { run_(c); });
    });
}

} // namespace velmora::desktop

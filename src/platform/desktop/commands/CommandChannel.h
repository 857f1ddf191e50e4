#pragma once

#include "hotkeys/Command.h"

#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

namespace velmora::desktop {

// The running instance's end of `velmora blur-area|cover|clear|toggle|status`: a local socket in
// our private runtime folder. A client sends one command word and a newline and gets "ok" back;
// for "status" it gets the status report instead, which changes nothing. Only our own user may
// talk to it (the folder is ours alone, the socket too, and each peer's uid is checked); anything
// but a known word, or nothing within two seconds, closes the connection without running anything.
// Plain POSIX sockets: Qt Network would be loaded, with its Kerberos and proxy libraries, by every
// start of the program for these few bytes.
class CommandChannel : public QObject {
    Q_OBJECT

public:
    // `status` gives the report "status" answers with; without one, "status" is refused.
    explicit CommandChannel(std::function<void(Command)> run, std::function<QByteArray()> status = {},
                            QObject* parent = nullptr);
    ~CommandChannel() override;

    // Listen at `socketPath` (in our private folder; the caller holds the instance lock). What a
    // previous run left there is ours and stale: a socket, a file or an empty folder is removed
    // first. Anything still in the way makes this fail with an `error` that says what it is.
    bool listen(const QString& socketPath, QString* error);

    static constexpr int kMaxLine = 32;

private:
    void accept();
    void serve(int fd);
    // Answers one client's complete line, or drops the client when it is not a known word.
    void answer(int fd, const QByteArray& line);

    std::function<void(Command)> run_;
    std::function<QByteArray()> status_;
    int fd_ = -1;
    QString path_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace velmora::desktop

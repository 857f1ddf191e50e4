#pragma once

#include "hotkeys/Command.h"

#include <QObject>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace velmora::desktop {

// The running instance's end of `velmora blur-area|cover|clear|toggle|status`: a local socket in
// our private runtime folder. A client sends one command word and a newline and gets "ok" back;
// for "status" it gets the status report instead, which changes nothing. Only our own user may
// talk to it (the folder is ours alone, and each peer's uid is checked); anything but a known
// word, or nothing within two seconds, closes the connection without running anything.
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
    void serve(QLocalSocket* socket);

    std::function<void(Command)> run_;
    std::function<QByteArray()> status_;
    QLocalServer* server_;
};

} // namespace velmora::desktop

#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmora::desktop {

// Turns SIGINT, SIGTERM and SIGHUP into an orderly QCoreApplication::quit(), so that the
// controller releases its hot keys and the command socket is removed.
class SignalQuit : public QObject {
    Q_OBJECT

public:
    explicit SignalQuit(QObject* parent = nullptr);
    ~SignalQuit() override;

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace velmora::desktop

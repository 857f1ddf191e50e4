// The program's entry: picks the X11 backend, makes sure only one instance runs per X session,
// and hands `velmora <command>` to the running instance.

#include "app/Controller.h"
#include "app/StatusReport.h"
#include "platform/desktop/commands/CommandChannel.h"
#include "platform/desktop/commands/CommandClient.h"
#include "platform/desktop/commands/CommandWords.h"
#include "platform/desktop/commands/RuntimeDir.h"
#include "platform/desktop/commands/SignalQuit.h"
#include "platform/x11/X11Platform.h"

#include <QApplication>
#include <QLockFile>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage =
    "Usage: velmora [command]\n"
    "\n"
    "Hides chosen parts of the screen before you share it.\n"
    "Without a command, starts Velmora (once per X session).\n"
    "\n"
    "Commands, handed to the running Velmora:\n"
    "  blur-area   drag out an area to hide\n"
    "  cover       cover every screen\n"
    "  clear       remove every mask\n"
    "  toggle      show or hide the controls\n"
    "  status      print the status line, the number of masks and the undo\n"
    "              and redo steps at hand\n"
    "\n"
    "Options:\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

int sendToRunningInstance(const QString& folder, const QByteArray& word) {
    using velmora::desktop::SendResult;
    const QString socket = folder + u'/' + velmora::desktop::RuntimeDir::sessionName() + QStringLiteral(".sock");
    if (word == velmora::desktop::kStatusWord) {
        const auto report = velmora::desktop::queryStatus(socket, velmora::kMaxStatusReport);
        if (!report) {
            std::fprintf(stderr, "Velmora is not running or did not answer. Start it with: velmora\n");
            return 1;
        }
        std::fwrite(report->constData(), 1, static_cast<size_t>(report->size()), stdout);
        return 0;
    }
    switch (velmora::desktop::sendCommand(socket, word)) {
    case SendResult::delivered:
        return 0;
    case SendResult::notRunning:
        std::fprintf(stderr, "Velmora is not running. Start it with: velmora\n");
        return 1;
    case SendResult::refused:
        std::fprintf(stderr, "Velmora did not accept the command.\n");
        return 1;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // A peer that hangs up (a shell client, sway, a closed terminal) makes a write fail, never ends
    // the program.
    std::signal(SIGPIPE, SIG_IGN);
    QByteArray word;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("Velmora %s\n", VELMORA_VERSION);
            return 0;
        }
        if (!word.isEmpty() || (!velmora::desktop::commandForWord(arg) && arg != velmora::desktop::kStatusWord)) {
            std::fprintf(stderr, "velmora: unknown argument '%s'\n\n%s", argv[i], kUsage);
            return 2;
        }
        word = arg;
    }

    QString error;
    QString notice;
    const std::optional<QString> folder = velmora::desktop::RuntimeDir::prepare(&error, &notice);
    if (!notice.isEmpty())
        std::fprintf(stderr, "velmora: %s\n", qPrintable(notice));
    if (!folder) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(error));
        return 1;
    }
    if (!word.isEmpty())
        return sendToRunningInstance(*folder, word);

    const QString session = *folder + u'/' + velmora::desktop::RuntimeDir::sessionName();
    QLockFile instance(session + QStringLiteral(".lock"));
    instance.setStaleLockTime(0); // only a dead holder makes the lock stale, never its age
    if (!instance.tryLock(0)) {
        std::printf("Velmora is already running.\n");
        return 0;
    }

    // An X11 program: on a Wayland session it runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Scale factors pass through as the desktop sets them (Xft.dpi 120 is 1.25, not 1): the backend
    // converts points to device pixels itself and rounds a mask's edges outward, so fractions
    // cost nothing and the controls keep the size the desktop asked for.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication app(argc, argv);

    velmora::x11::X11Platform platform;
    velmora::Controller controller(platform.platform());
    velmora::desktop::SignalQuit signalQuit;

    velmora::desktop::CommandChannel commands([&controller](velmora::Command c) { controller.runCommand(c); },
                                          [&controller] { return velmora::statusReport(controller); });
    const bool listening = commands.listen(session + QStringLiteral(".sock"), &error);
    if (!listening)
        std::fprintf(stderr, "velmora: shell commands are unavailable: %s\n", qPrintable(error));

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, [&controller] {
        controller.applicationWillTerminate();
    });
    // Launched before the event loop runs, so the strip is mapped before the loop starts Qt's
    // accessibility bridge: a D-Bus connection, which without a session bus first tries to launch one.
    controller.applicationDidFinishLaunching();
    // `velmora <command>` would answer "not running": say why where the user looks.
    if (!listening)
        controller.model.setMessage(QStringLiteral("Shell commands unavailable (see the terminal)"));
    return app.exec();
}

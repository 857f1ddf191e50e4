// The backend tests need a Qt application on a real X server (with-xvfb provides one), drawing
// Qt Quick in software as the program does.
#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <csignal>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // As in the program: a peer that hangs up makes a write fail (the fake sway writes to closed
    // subscribers).
    std::signal(SIGPIPE, SIG_IGN);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

// The backend tests need a Qt application on a real X server (with-xvfb provides one), drawing
// Qt Quick in software as the program does.
#include "platform/x11/X11Platform.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    velmora::x11::X11Platform::prepareGraphics();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

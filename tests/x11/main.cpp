#include <QGuiApplication>
#include <gtest/gtest.h>

// The backend's pieces need a Qt application with an event loop on the X server under test.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

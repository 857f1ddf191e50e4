#include <QGuiApplication>
#include <gtest/gtest.h>

// The backend's pieces need a running Qt application on the X server the tests run against.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>

#include <QGuiApplication>

// Core tests need an event loop for coroutines, and a GUI application for fonts and painting;
// both run on the offscreen platform.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

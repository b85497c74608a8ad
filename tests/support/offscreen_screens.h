#pragma once

#include <QApplication>
#include <QList>
#include <QRect>
#include <QTest>

// Test programs that need a known desktop: the offscreen platform with these
// screens (the first one primary, each one's free area its whole geometry,
// windows without frame margins). Call before the application object exists.
void use_offscreen_screens(const QList<QRect>& screens);

// QTEST_MAIN on the offscreen platform with the screens given after the class.
#define OFFSCREEN_SCREENS_TEST_MAIN(TestObject, ...)        \
    int main(int argc, char** argv)                         \
    {                                                       \
        use_offscreen_screens({__VA_ARGS__});               \
        QApplication app(argc, argv);                       \
        TestObject tc;                                      \
        QTEST_SET_MAIN_SOURCE_PATH                          \
        return QTest::qExec(&tc, argc, argv);               \
    }

// Entry of the window-layer tests: one QApplication on the main thread (offscreen unless told otherwise), the
// way for calls from other threads opened, then the tests.
#include "ui/gui_thread.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    mivuno::ui::startGuiCalls();
    return RUN_ALL_TESTS();
}

// The entry of the GUI executable: the application object, the main window with the files named on the
// command line opened in it, the event loop, and the window's end when the loop returns, which stops and
// joins its workers.
#pragma once

#include "app/main_window.h"

#include <functional>
#include <vector>

namespace mivuno::app {

struct EntryHooks {
    MainWindowOptions options;
    // Runs on the GUI thread once the window is shown, before the loop (a test drives the window from here).
    std::function<void(MainWindow&)> afterShow;
};

// The files named on the command line, after the application object has taken its own options out of it:
// every argument after the program's name, in order ("--" before names that begin with '-').
std::vector<ui::FilePath> filesFromCommandLine(int argc, char** argv);

// True when there is a display to open the window on, as far as the environment tells (a platform named in
// QT_QPA_PLATFORM, or DISPLAY, or WAYLAND_DISPLAY).
bool haveDisplay();

// Without a display: one line on stderr and 1. Otherwise runs the window until it is closed, ends the window
// (its workers stopped and joined) and returns the loop's exit code; 0 when the window cannot be made.
int runMivuno(int argc, char** argv, const EntryHooks& hooks = {});

}  // namespace mivuno::app

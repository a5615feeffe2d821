// The entry of the GUI executable: the application object, the main window with the files named on the
// command line opened in it, the event loop, and the end of the process at once when the loop returns, with
// searches and transfers still running.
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

// Without a display: one line on stderr and 1. Otherwise runs the window until it is closed and ends the
// process with the loop's exit code (std::quick_exit: nothing waits for a worker); returns only when the
// window cannot be made (0).
int runMivuno(int argc, char** argv, const EntryHooks& hooks = {});

}  // namespace mivuno::app

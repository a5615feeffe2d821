// Carries work to the GUI thread: every control operation of this layer goes through runOnGuiThread, so that
// a worker's change to a control is carried out by the GUI thread while the worker waits for its result.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace mivuno::ui {

// Opens the way for calls from other threads. Call once on the GUI thread after the QApplication exists and
// before any worker starts (a second call while open does nothing). The way closes by itself when the
// application is told to quit (QCoreApplication::aboutToQuit) or the QApplication is destroyed.
void startGuiCalls();

// Closes the way, on the GUI thread, when its event loop has ended: every worker waiting for a call that has
// not started yet is released at once (its call reports "not run"), and later calls from other threads return
// at once without running. A call already running on the GUI thread is finished first, since it runs right
// here. So nothing at the end of the process waits for a worker, nor a worker for a GUI thread that will not
// come back.
void endGuiCalls();

// Runs fn here, on the GUI thread, with the way closed while it runs: calls from other threads that wait, and
// those that come meanwhile, report "not run" at once; afterwards the way is as it was. For the end of a
// window: fn tells the window's workers to stop and joins them, and none of them waits for the GUI thread
// that joins it.
void refuseGuiCallsWhile(const std::function<void()>& fn);

// True on the thread that runs the QApplication's event loop.
bool isGuiThread();

// Runs task on the GUI thread and returns true when it ran. On the GUI thread it runs directly (also before
// startGuiCalls and after endGuiCalls). From another thread it is queued and runs when the GUI thread next
// handles its events (also inside a modal dialog's loop), while the caller waits without a time limit, as
// long as that takes; false at once when the way is not open (before startGuiCalls, after endGuiCalls: the
// task never runs), and false when the task threw (the exception is caught where it ran and dropped). The
// caller must not hold anything the GUI thread may wait for.
bool runTaskOnGuiThread(const std::function<void()>& task);

// Queues task for the GUI thread and returns at once, without waiting for it to run: a worker that a GUI
// thread may be joining shows what it learned this way. On the GUI thread it runs directly. False when the
// way is not open (the task never runs). A task that throws is dropped where it ran.
bool postTaskToGuiThread(std::function<void()> task);

// The typed form: the task's result, or nullopt when the task did not run (see runTaskOnGuiThread). For a
// task that returns nothing, the result is whether it ran.
template <typename F>
auto runOnGuiThread(F&& task) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        return runTaskOnGuiThread([&task] { task(); });
    } else {
        std::optional<R> result;
        runTaskOnGuiThread([&task, &result] { result.emplace(task()); });
        return result;
    }
}

}  // namespace mivuno::ui

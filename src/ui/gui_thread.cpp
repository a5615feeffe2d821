// Calls from other threads wait in a queue of their own; a byte on a pipe wakes the GUI thread, whose socket
// notifier takes the calls one by one. The hand-over of each call and its result goes through one std::mutex,
// so it is plain to see (and to ThreadSanitizer) that the GUI thread's writes happen before the caller reads.
#include "ui/gui_thread.h"

#include "platform/wake_pipe.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace mivuno::ui {
namespace {

struct Call {
    enum class State { queued, running, done, dropped };
    std::function<void()> task;
    State state = State::queued;
};

// Lives until the process ends (never destroyed), so that a worker still inside a call at the end of the
// process never meets a destroyed mutex or a closed pipe.
struct Way {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    std::deque<std::shared_ptr<Call>> queue;
    platform::WakePipe wake;
    std::atomic<std::thread::id> guiThread{};
    QSocketNotifier* notifier = nullptr;  // GUI thread only
};

Way& way() {
    static Way* const w = new Way;
    return *w;
}

void runOne(Way& w, const std::shared_ptr<Call>& call) {
    bool finished = true;
    try {
        call->task();
    } catch (...) {
        // A task that throws ends as if it had not run: its caller gets no result. Nothing crosses threads.
        finished = false;
    }
    std::lock_guard<std::mutex> hold(w.lock);
    call->state = finished ? Call::State::done : Call::State::dropped;
    w.changed.notify_all();
}

// The next queued call, marked as running; nullptr when none is queued or the way is closed. When a call
// opens a modal loop (a message box), the calls behind it must still be served inside that loop, as a window
// system serves messages sent to a window during a modal loop; so the pipe is woken again while calls remain.
std::shared_ptr<Call> takeQueuedCall(Way& w) {
    std::lock_guard<std::mutex> hold(w.lock);
    if (!w.open || w.queue.empty()) return nullptr;
    std::shared_ptr<Call> call = std::move(w.queue.front());
    w.queue.pop_front();
    call->state = Call::State::running;
    if (!w.queue.empty()) w.wake.wake();
    return call;
}

// Runs on the GUI thread when the wake pipe is readable: serves the queued calls one at a time until none is
// left or the way closes.
void serveQueuedCalls() {
    Way& w = way();
    w.wake.drain();
    while (std::shared_ptr<Call> call = takeQueuedCall(w)) runOne(w, call);
}

}  // namespace

void startGuiCalls() {
    Way& w = way();
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !w.wake.valid()) return;
    w.guiThread.store(std::this_thread::get_id());
    if (!w.notifier) {
        w.notifier = new QSocketNotifier(w.wake.readFd(), QSocketNotifier::Read, app);
        QObject::connect(w.notifier, &QSocketNotifier::activated, w.notifier, [] { serveQueuedCalls(); });
        QObject::connect(w.notifier, &QObject::destroyed, [] {
            endGuiCalls();
            way().notifier = nullptr;
            way().guiThread.store(std::thread::id());
        });
        QObject::connect(app, &QCoreApplication::aboutToQuit, w.notifier, [] { endGuiCalls(); });
    }
    std::lock_guard<std::mutex> hold(w.lock);
    w.open = true;
}

namespace {

// Closes the way and releases every queued call as not run; whether the way was open. Under w.lock.
bool closeWay(Way& w) {
    const bool wasOpen = w.open;
    w.open = false;
    for (auto& call : w.queue) call->state = Call::State::dropped;
    w.queue.clear();
    w.changed.notify_all();
    return wasOpen;
}

}  // namespace

void endGuiCalls() {
    Way& w = way();
    std::lock_guard<std::mutex> hold(w.lock);
    closeWay(w);
}

void refuseGuiCallsWhile(const std::function<void()>& fn) {
    Way& w = way();
    bool wasOpen = false;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        wasOpen = closeWay(w);
    }
    struct Reopen {
        Way& w;
        bool wasOpen;
        ~Reopen() {
            std::lock_guard<std::mutex> hold(w.lock);
            if (wasOpen && w.notifier) w.open = true;
        }
    } reopen{w, wasOpen};
    fn();
}

bool isGuiThread() {
    std::thread::id gui = way().guiThread.load();
    if (gui != std::thread::id()) return gui == std::this_thread::get_id();
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

// A task on the GUI thread runs right here; true when it ran without throwing.
bool runHere(const std::function<void()>& task) {
    try {
        task();
    } catch (...) {
        return false;
    }
    return true;
}

// Queues the call and wakes the GUI thread; false when the way is closed. w.lock held.
bool queueCall(Way& w, std::shared_ptr<Call> call) {
    if (!w.open) return false;
    w.queue.push_back(std::move(call));
    w.wake.wake();
    return true;
}

}  // namespace

bool runTaskOnGuiThread(const std::function<void()>& task) {
    if (isGuiThread()) return runHere(task);
    Way& w = way();
    auto call = std::make_shared<Call>();
    call->task = task;
    std::unique_lock<std::mutex> hold(w.lock);
    if (!queueCall(w, call)) return false;
    w.changed.wait(hold,
                   [&] { return call->state == Call::State::done || call->state == Call::State::dropped; });
    return call->state == Call::State::done;
}

bool postTaskToGuiThread(std::function<void()> task) {
    if (isGuiThread()) return runHere(task);
    Way& w = way();
    auto call = std::make_shared<Call>();
    call->task = std::move(task);
    std::lock_guard<std::mutex> hold(w.lock);
    return queueCall(w, std::move(call));
}

}  // namespace mivuno::ui

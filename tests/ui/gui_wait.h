// Test helpers on the GUI thread: turn the event loop until something holds (bounded), and act on the modal
// dialog that a call is about to open.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace mivuno::ui::test {

// Handles events until done() or the time is up; returns done().
inline bool turnEventsUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Once a modal dialog is up (looked for every 10 ms, for at most 5 s), act(dialog) runs inside its loop.
inline void whenModalShows(std::function<void(QWidget*)> act, int triesLeft = 500) {
    QTimer::singleShot(10, [act = std::move(act), triesLeft]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            act(modal);
        } else if (triesLeft > 0) {
            whenModalShows(std::move(act), triesLeft - 1);
        }
    });
}

// The same for a dialog of type T; a modal window of another type is closed instead (the test then fails).
template <typename T>
void whenDialogShows(std::function<void(T*)> act) {
    whenModalShows([act = std::move(act)](QWidget* modal) {
        if (auto* dialog = qobject_cast<T*>(modal)) return act(dialog);
        modal->close();
    });
}

}  // namespace mivuno::ui::test

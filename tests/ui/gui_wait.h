// Test helpers on the GUI thread: turn the event loop until something holds (bounded), and act on the modal
// dialog that a call is about to open.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace mivuno::ui::test {

// Handles events until done() or the time is up; returns done().
inline bool turnEventsUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// How long a test waits for the modal dialog it expects. A loaded machine (parallel builds, one core for
// every test) takes seconds to build a file dialog; a minute is far beyond that and well inside the test's
// own time-out, so a dialog that never shows fails the test instead of leaving it hanging.
inline constexpr std::chrono::milliseconds kModalPatience{60000};

// Once a modal dialog is up, act(dialog) runs inside its loop. The event loop looks for it every 10 ms until
// the deadline (measured by the clock, so slow turns of the loop do not stretch it). A dialog that has not
// shown by then, or that act left open past it, is a test failure, and a dialog left open is closed, so the
// test fails instead of hanging in the dialog's loop. The watch ends with the test that set it, so it never
// acts on a later test's dialog.
inline void whenModalShows(std::function<void(QWidget*)> act,
                           std::chrono::milliseconds patience = kModalPatience) {
    const ::testing::TestInfo* owner = ::testing::UnitTest::GetInstance()->current_test_info();
    const QDeadlineTimer deadline(patience.count());
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, owner, deadline, patience, act = std::move(act), answered = QPointer<QWidget>(),
                      acted = false]() mutable {
                         auto finish = [timer] {
                             timer->stop();
                             timer->deleteLater();
                         };
                         if (acted) {
                             if (!answered || !answered->isVisible()) return finish();
                             if (!deadline.hasExpired()) return;
                             ADD_FAILURE() << "the modal dialog was still open " << patience.count()
                                           << " ms after the test began to wait for it";
                             answered->close();
                             return finish();
                         }
                         if (::testing::UnitTest::GetInstance()->current_test_info() != owner)
                             return finish();
                         if (QWidget* modal = QApplication::activeModalWidget()) {
                             acted = true;
                             answered = modal;
                             return act(modal);
                         }
                         if (!deadline.hasExpired()) return;
                         ADD_FAILURE() << "no modal dialog showed within " << patience.count() << " ms";
                         finish();
                     });
    timer->start();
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

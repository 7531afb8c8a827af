/*
 * Runs a callback repeatedly on a QTimer for as long as the returned object lives.
 */
#include "ui/qt_timers.h"

#include <QTimer>

namespace quill::ui {
namespace {

class QtTimer final : public Timer {
public:
    QtTimer(std::chrono::milliseconds interval, std::chrono::milliseconds tolerance, std::function<void()> fire)
        : timer_(new QTimer) {
        timer_->setInterval(interval);
        // For a 1000 ms interval, a tolerance of 50 gives 1000 and is coarse, while 49 gives 980
        // and is precise.
        timer_->setTimerType(tolerance * 20 >= interval ? Qt::CoarseTimer : Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
        timer_->start();
    }
    // The owner may drop the timer from inside its own firing.
    ~QtTimer() override {
        timer_->stop();
        // Deleting at once would destroy a QTimer that is still emitting; stop() prevents more
        // firings until the event loop deletes it.
        timer_->deleteLater();
    }
    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

private:
    QTimer* timer_;
};

}  // namespace

std::unique_ptr<Timer> QtTimers::start_repeating(std::chrono::milliseconds interval,
                                                 std::chrono::milliseconds tolerance, std::function<void()> fire) {
    return std::make_unique<QtTimer>(interval, tolerance, std::move(fire));
}

}  // namespace quill::ui

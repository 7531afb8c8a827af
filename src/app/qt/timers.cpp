#include "app/qt/timers.h"

#include <QTimer>

namespace quill::app::qt {
namespace {

class EventLoopTimer final : public Timer {
public:
    EventLoopTimer(std::chrono::milliseconds interval, std::chrono::milliseconds tolerance, std::function<void()> fire)
        : timer_(new QTimer) {
        timer_->setInterval(interval);
        timer_->setTimerType(tolerance * 20 >= interval ? Qt::CoarseTimer : Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
        timer_->start();
    }
    // The owner may drop the timer from inside its own firing.
    ~EventLoopTimer() override {
        timer_->stop();
        timer_->deleteLater();
    }
    EventLoopTimer(const EventLoopTimer&) = delete;
    EventLoopTimer& operator=(const EventLoopTimer&) = delete;

private:
    QTimer* timer_;
};

}  // namespace

std::unique_ptr<Timer> EventLoopTimers::start_repeating(std::chrono::milliseconds interval,
                                                 std::chrono::milliseconds tolerance, std::function<void()> fire) {
    return std::make_unique<EventLoopTimer>(interval, tolerance, std::move(fire));
}

}  // namespace quill::app::qt

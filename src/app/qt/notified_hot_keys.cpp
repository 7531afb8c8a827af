/*
 * Forwards hot-key calls to an inner service and drives its event reading from Qt's event loop.
 * Socket activity, a deferred call after each change and a timer all lead to dispatch().
 */
#include "app/qt/notified_hot_keys.h"

namespace quill::app::qt {
namespace {

// How often an unanswered request is looked at: the time-out is this late at most.
constexpr int kOverdueCheckMs = 1000;

}  // namespace

NotifiedHotKeys::NotifiedHotKeys(std::unique_ptr<platform::HotKeyService> inner) : inner_(std::move(inner)) {
    if (auto descriptor = inner_->event_descriptor()) {
        // Destroyed before the inner service, because notifier_ is declared after inner_.
        notifier_ = std::make_unique<QSocketNotifier>(*descriptor, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { dispatch(); });
    }
    // Only sets the interval; dispatch() starts the timer when an answer is pending.
    overdue_check_.setInterval(kOverdueCheckMs);
    connect(&overdue_check_, &QTimer::timeout, this, [this] { dispatch(); });
}

Result<platform::HotKeyId> NotifiedHotKeys::register_combo(const platform::HotKeyCombo& combo) {
    auto id = inner_->register_combo(combo);
    dispatch_soon();
    return id;
}

void NotifiedHotKeys::unregister(platform::HotKeyId id) {
    inner_->unregister(id);
    dispatch_soon();
}

void NotifiedHotKeys::set_press_handler(std::function<void(const platform::HotKeyPress&)> handler) {
    inner_->set_press_handler(std::move(handler));
}

void NotifiedHotKeys::dispatch() {
    inner_->dispatch_events();
    if (!inner_->awaits_answer())
        overdue_check_.stop();
    else if (!overdue_check_.isActive())
        overdue_check_.start();
}

void NotifiedHotKeys::dispatch_soon() {
    // Runs once control is back in the event loop, so handlers are not called from inside
    // register_combo or unregister.
    QTimer::singleShot(0, this, [this] { dispatch(); });
}

platform::HotKeyServiceFactory notified(platform::HotKeyServiceFactory factory) {
    return [factory = std::move(factory)]() -> Result<std::unique_ptr<platform::HotKeyService>> {
        auto inner = factory();
        // A factory error is passed on and nothing is wrapped.
        if (!inner) return fail(inner.error());
        return std::unique_ptr<platform::HotKeyService>(std::make_unique<NotifiedHotKeys>(std::move(*inner)));
    };
}

}  // namespace quill::app::qt

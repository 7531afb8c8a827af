#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

#include "platform/hot_keys.h"

namespace quill::app::qt {

// A hot-key service that reads its own connection, woken on the main thread when the
// connection has something, so presses and the desktop's answers arrive there and nothing
// polls; while an answer is awaited, it is also looked at now and then, so that a desktop
// that never answers is given up on.
class NotifiedHotKeys final : public QObject, public platform::HotKeyService {
    Q_OBJECT
public:
    explicit NotifiedHotKeys(std::unique_ptr<platform::HotKeyService> inner);

    Result<platform::HotKeyId> register_combo(const platform::HotKeyCombo& combo) override;
    void unregister(platform::HotKeyId id) override;
    void set_press_handler(std::function<void(const platform::HotKeyPress&)> handler) override;
    std::optional<std::string> desktop_trigger(platform::HotKeyId id) const override {
        return inner_->desktop_trigger(id);
    }
    platform::HotKeyState state(platform::HotKeyId id) const override { return inner_->state(id); }
    void set_answer_handler(std::function<void(platform::HotKeyId, const Result<>&)> handler) override {
        inner_->set_answer_handler(std::move(handler));
    }
    bool awaits_answer() const override { return inner_->awaits_answer(); }

private:
    // A round trip may have read events off the socket already; they wait in the queue.
    void dispatch_soon();
    void dispatch();

    std::unique_ptr<platform::HotKeyService> inner_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer overdue_check_;
};

// Wraps the factory's services the same way.
platform::HotKeyServiceFactory notified(platform::HotKeyServiceFactory factory);

}  // namespace quill::app::qt

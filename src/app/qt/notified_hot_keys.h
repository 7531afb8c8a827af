#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

#include "platform/hot_keys.h"

namespace quill::app::qt {

// A hot-key service that reads its own connection, woken on the main thread when the
// connection has something, so presses arrive there and nothing polls.
class NotifiedHotKeys final : public QObject, public platform::HotKeyService {
    Q_OBJECT
public:
    explicit NotifiedHotKeys(std::unique_ptr<platform::HotKeyService> inner);

    Result<platform::HotKeyId> register_combo(const platform::HotKeyCombo& combo) override;
    void unregister(platform::HotKeyId id) override;
    void set_press_handler(std::function<void(const platform::HotKeyPress&)> handler) override;

private:
    // A round trip may have read events off the socket already; they wait in the queue.
    void dispatch_soon();

    std::unique_ptr<platform::HotKeyService> inner_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Wraps the factory's services the same way.
platform::HotKeyServiceFactory notified(platform::HotKeyServiceFactory factory);

}  // namespace quill::app::qt

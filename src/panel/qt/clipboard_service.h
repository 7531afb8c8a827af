#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

#include "platform/clipboard_writer.h"
#include "platform/user_defaults.h"
#include "store/sqlite.h"

namespace quill::panel::qt {

// Keeps the clipboard writer served from the main loop, and puts the newest clip back when
// the application that owned the clipboard leaves it empty.
class ClipboardService final : public QObject {
    Q_OBJECT
public:
    ClipboardService(platform::ClipboardWriter& writer, store::Connection& history,
                     const platform::UserDefaults* defaults, QObject* parent = nullptr);

private:
    // The copy that vanished may still be on its way into the history: an owner can leave the
    // moment the capture has read it (wl-copy --paste-once). So a miss is tried again for a
    // while, as long as nobody has taken the clipboard meanwhile.
    void restore(std::int64_t owner_since_ms, std::int64_t serial, int attempt);

    platform::ClipboardWriter& writer_;
    store::Connection& history_;
    const platform::UserDefaults* defaults_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quill::panel::qt

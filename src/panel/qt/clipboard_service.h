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
    platform::ClipboardWriter& writer_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quill::panel::qt

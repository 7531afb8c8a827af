#include "panel/qt/clipboard_service.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>

#include "output/keep_alive.h"

namespace quill::panel::qt {

ClipboardService::ClipboardService(platform::ClipboardWriter& writer, store::Connection& history,
                                   const platform::UserDefaults* defaults, QObject* parent)
    : QObject(parent), writer_(writer), history_(history), defaults_(defaults) {
    writer_.on_abandoned(
        [this](std::int64_t owner_since_ms) { restore(owner_since_ms, writer_.selection_serial(), 0); });
    if (writer_.event_descriptor() < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(writer_.event_descriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { writer_.dispatch_events(); });
    // XCB may have read events off the socket during a request of ours; they wait in its
    // queue, invisible to the notifier, until the next look.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { writer_.dispatch_events(); });
}

void ClipboardService::restore(std::int64_t owner_since_ms, std::int64_t serial, int attempt) {
    constexpr int kAttempts = 30;
    constexpr std::chrono::milliseconds kPause{100};
    // Nothing to tell the user when it cannot be done: the clipboard was empty anyway.
    auto outcome = output::restore_abandoned_clipboard(history_, writer_, defaults_, owner_since_ms);
    bool missed = outcome && (*outcome == output::RestoreOutcome::NotRecorded || *outcome == output::RestoreOutcome::NoClip);
    if (!missed || attempt + 1 >= kAttempts) return;
    QTimer::singleShot(kPause, this, [this, owner_since_ms, serial, attempt] {
        if (writer_.selection_serial() == serial) restore(owner_since_ms, serial, attempt + 1);
    });
}

}  // namespace quill::panel::qt

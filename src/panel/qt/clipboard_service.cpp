#include "panel/qt/clipboard_service.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "output/keep_alive.h"

namespace quill::panel::qt {

ClipboardService::ClipboardService(platform::ClipboardWriter& writer, store::Connection& history,
                                   const platform::UserDefaults* defaults, QObject* parent)
    : QObject(parent), writer_(writer) {
    writer_.on_abandoned([this, &history, defaults](std::int64_t owner_since_ms) {
        // Nothing to tell the user when it cannot be done: the clipboard was empty anyway.
        (void)output::restore_abandoned_clipboard(history, writer_, defaults, owner_since_ms);
    });
    if (writer_.event_descriptor() < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(writer_.event_descriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { writer_.dispatch_events(); });
    // XCB may have read events off the socket during a request of ours; they wait in its
    // queue, invisible to the notifier, until the next look.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { writer_.dispatch_events(); });
}

}  // namespace quill::panel::qt

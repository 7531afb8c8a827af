/*
 * Shows a small modal dialog while the given work runs on a second thread. The worker sets a done
 * flag, and a timer on the calling thread polls that flag and the progress counters, so that only
 * one thread touches the widgets. The call returns after the worker has been joined.
 */
#include "imports/qt/progress_window.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <system_error>
#include <thread>

#include "app/qt/dialogs.h"
#include "app/qt/qt_text.h"
#include "core/thread.h"
#include "imports/qt/import_texts.h"
#include "imports/summary.h"
#include "imports/texts.h"

namespace quill::imports::qt {
namespace {

constexpr std::chrono::milliseconds kRefresh{60};

// The window's frames as drawn, measured up from its bottom edge, turned top-down once here.
constexpr int kWidth = 360;
constexpr int kHeight = 92;
// With a height of 92, the label drawn 53 up and 22 high gets y = 92 - 53 - 22 = 17, and the Stop
// button gets 92 - 12 - 28 = 52.
constexpr QRect top_down(int x, int y, int width, int height) { return {x, kHeight - y - height, width, height}; }
constexpr QRect kLabelFrame = top_down(18, 53, 324, 22);
constexpr QRect kStopFrame = top_down(234, 12, 110, 28);

QString processed(std::uint64_t done, std::uint64_t total) {
    return app::qt::qt_text(fill(imports::texts::kProcessed.get(), {std::to_string(done), std::to_string(total)}));
}

}  // namespace

Result<> PassWindowWidget::run(TextPair title, std::uint64_t total, imports::Progress& progress, std::function<void()> work) {
    QDialog window(parent_);
    window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    app::qt::keep_above_panel(window);
    window.setWindowModality(Qt::ApplicationModal);
    window.setWindowTitle(app::qt::qt_text(title.get()));
    window.setFixedSize(kWidth, kHeight);
    QLabel label(app::qt::qt_text(imports::texts::kPreparing.get()), &window);
    label.setObjectName(kProgressLabelName);
    label.setGeometry(kLabelFrame);
    QPushButton stop(app::qt::qt_text(texts::kStop.get()), &window);
    stop.setObjectName(kStopButtonName);
    stop.setGeometry(kStopFrame);
    // Keeps Enter from pressing Stop.
    stop.setAutoDefault(false);
    QObject::connect(&stop, &QPushButton::clicked, &window, &QDialog::reject);

    std::atomic<bool> done{false};
    std::jthread worker;
    try {
        worker = spawn_named("quillstack-import", [&](std::stop_token) {
            MeteredCopies metered(progress.copying);
            work();
            // Set after work has returned, so the dialog cannot accept before the results are
            // there.
            done = true;
        });
    } catch (const std::system_error& error) {
        return fail(Error(texts::kWindowUnavailable, Error::os(error.code().value(), "quillstack-import")));
    }

    auto refresh = timers_.start_repeating(kRefresh, std::chrono::milliseconds(0), [&] {
        if (done.load()) {
            window.accept();
            return;
        }
        // A pass that counts no items makes the private copy: its bytes, once it has begun.
        if (total > 0) {
            label.setText(processed(progress.processed.load(), total));
        } else if (std::uint64_t all = progress.copying.total.load(); all > 0) {
            label.setText(
                app::qt::qt_text(fill(imports::texts::kCopied.get(),
                                      {size_text(progress.copying.copied.load()).get(), size_text(all).get()})));
        }
    });
    // Stop, or Escape: the worker stops after the item in progress.
    if (window.exec() != QDialog::Accepted) progress.stop = true;
    // The timer's lambda refers to the locals above, so it ends before they do. After a Stop the
    // window goes at once, and the join then waits for the worker, which keeps the references held
    // by `work` valid to the end.
    refresh.reset();
    window.hide();
    worker.join();
    return {};
}

}  // namespace quill::imports::qt

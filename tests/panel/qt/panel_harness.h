#pragma once

#include <QApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller.h"
#include "app/controller_doubles.h"
#include "core/channel.h"
#include "panel/qt/history_panel.h"
#include "platform/fake/fake_applications.h"
#include "platform/fake/fake_clipboard_writer.h"
#include "store/database.h"
#include "theme/qt/theme.h"
#include "app/qt/timers.h"

namespace quill::test {

// The real panel on a history of its own, driven by the real controller, with every desktop
// service a double (the fake windows but the panel go unused): widget tests, the screenshots
// and the benchmarks use it.
class PanelHarness : public ControllerDoubles {
public:
    struct Options {
        // Without it the list behind the first cards is read in slices on the main loop.
        bool list_apart = true;
        // The system clock and Qt's timers, as in the application, instead of `time`.
        bool real_time = false;
    };

    // `application` must exist; the theme is set up here.
    PanelHarness() : PanelHarness(Options{}) {}
    explicit PanelHarness(Options options);
    ~PanelHarness();
    PanelHarness(const PanelHarness&) = delete;
    PanelHarness& operator=(const PanelHarness&) = delete;

    // A second connection, for planting clips while the controller holds its own.
    store::Connection& history() { return *seed_; }
    // Saves a copy as the capture would, `age_ms` before now; returns its identifier.
    std::int64_t save(const ClipContent& content, std::string source, std::string bundle, std::int64_t age_ms,
                      const Bytes& thumbnail = {});
    void exec(const std::string& sql);
    // `count` text clips "clip 1" … (1 the newest), a second apart, in one statement.
    void add_many(std::int64_t count);

    app::Controller& controller() { return *controller_; }
    panel::qt::HistoryPanel& panel() { return *panel_; }
    panel::qt::PanelView& view() { return *panel_->view(); }
    theme::qt::Theme& theme() { return *theme_; }
    // Opens the panel and lets it settle.
    void open();
    void settle();
    // Lets the panel read the rest of its list, behind the first cards: waits for the thread
    // apart, or steps time through the slices.
    void finish_listing();

    platform::fake::FakeClipboardWriter clipboard;
    platform::fake::FakeWindowSystem windows;
    platform::fake::FakeKeyPoster keys;
    platform::fake::FakeApplications applications;
    Channel<std::int64_t>::Receiver recognition;
    platform::AppWindow editor{0x600001, 7777, "Gedit", "gedit"};

private:
    app::qt::EventLoopTimers qt_timers_;
    std::unique_ptr<theme::qt::Theme> theme_;
    std::optional<store::Connection> seed_;
    std::unique_ptr<app::Controller> controller_;
    std::unique_ptr<panel::qt::HistoryPanel> panel_;
};

// Sample clips of every kind, for screenshots and benchmarks.
void add_sample_history(PanelHarness& harness);
// A small PNG picture, a gradient, `width` × `height`.
Bytes sample_png(int width, int height, std::uint32_t from, std::uint32_t to);

}  // namespace quill::test

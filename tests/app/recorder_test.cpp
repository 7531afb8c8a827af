// The recorder and the start: how they end, and what they leave behind for the process.
#include "app/recorder.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "app/start.h"
#include "capture/status_texts.h"
#include "capture/worker_fakes.h"
#include "platform/fake/fake_clipboard_reader.h"
#include "platform/fake/fake_window_tracker.h"
#include "store/database.h"
#include "support/bounded.h"
#include "support/temp_dir.h"

namespace quill::app {
namespace {

bool blocks_stop_signals() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGTERM) == 1 || sigismember(&mask, SIGINT) == 1;
}

TEST(Recorder, EndsWithWhyOnceTheClipboardCanNoLongerBeRead) {
    // As when the X server goes away under `watch`: a service manager must see it end, and why.
    test::expect_bounded(
        [] {
            test::TempDir dir;
            auto history = store::open_history(dir.path());
            if (!history) return false;
            platform::CaptureServices services;
            auto clipboard_reader = std::make_unique<platform::fake::FakeClipboardReader>();
            clipboard_reader->lost = Error::plain("the display went away");
            services.clipboard_reader = std::move(clipboard_reader);
            services.window_tracker = std::make_unique<platform::fake::FakeWindowTracker>();
            services.images = std::make_unique<test::FakeImageCodec>();
            services.videos = std::make_unique<test::FakeVideoFrames>();
            services.files = std::make_unique<test::FakeFileChecks>();
            services.recognizer = std::make_unique<test::FakeRecognizer>();
            std::ostringstream status;
            StopSignals stop;
            auto recorded = record_clipboard(dir.path(), *history, std::move(services), status, stop.set());
            return !recorded && recorded.error().message() == "the display went away" &&
                   status.str().find(capture::kClipboardLost.get()) != std::string::npos;
        },
        std::size_t{1536} << 20, 10);
}

TEST(Start, AFailedStartLeavesTheStopSignalsAsTheyWere) {
    // The alert about the failure comes next, and must still end on SIGTERM.
    test::TempDir dir;
    {
        auto db = store::open_history(dir.path());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("PRAGMA user_version = 9"));
    }
    ASSERT_FALSE(blocks_stop_signals());
    auto started = start(StartRequest{dir.path(), std::nullopt, false, false}, StartServices{});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "This history was created by a newer version of Quillstack.");
    EXPECT_FALSE(blocks_stop_signals());
}

}  // namespace
}  // namespace quill::app

// The capture on a real X server while the save worker is behind: a large copy being saved, or
// a history another connection keeps locked. The clipboard is still read, so that every copy
// made meanwhile is asked for while its owner holds it, and saved once the worker catches up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/pipeline.h"
#include "platform/fake/fake_window_tracker.h"
#include "platform/x11/clipboard_reader.h"
#include "store/database.h"
#include "support/eventually.h"
#include "support/scheduled_owner.h"
#include "worker_fakes.h"

namespace quill::capture {
namespace {

using namespace std::chrono_literals;

class CaptureBacklog : public test::WorkerHistoryTest {
protected:
    void start() {
        auto reader = platform::x11::X11ClipboardReader::open();
        ASSERT_TRUE(reader) << reader.error().chain();
        PipelinePlatform services;
        services.clipboard_reader = std::move(*reader);
        services.window_tracker =
            std::make_unique<platform::fake::FakeWindowTracker>(platform::FrontApp{"Editor", "org.example.editor", 1});
        services.images = std::make_unique<test::FakeImageCodec>();
        services.videos = std::make_unique<test::FakeVideoFrames>();
        services.files = std::make_unique<test::FakeFileChecks>();
        services.recognizer = std::make_unique<test::FakeRecognizer>();
        services.remove_stale_drag_files = [] {};
        auto started = CapturePipeline::start(dir.path(), std::move(services));
        ASSERT_TRUE(started) << started.error().chain();
        pipeline = std::move(*started);
    }

    // Makes the copies and says which of them were never asked for.
    std::string unread(std::vector<test::ScheduledOwner::Copy> schedule) {
        test::ScheduledOwner owner(std::move(schedule), 1500ms);
        EXPECT_TRUE(owner.ok()) << "no X display";
        const auto& log = owner.finish();
        std::string missed;
        for (std::size_t i = 0; i < log.size(); ++i)
            if (!log[i].first_text_request) missed += " " + std::to_string(i);
        return missed;
    }

    std::vector<std::string> stored_texts() {
        std::vector<std::string> texts;
        auto rows = db->prepare("SELECT substr(search, 1, 40) FROM clips ORDER BY time, id");
        EXPECT_TRUE(rows);
        while (rows && rows->step().value_or(false)) texts.push_back(rows->text(0));
        return texts;
    }

    static std::vector<test::ScheduledOwner::Copy> burst(int count, std::chrono::milliseconds first,
                                                         std::chrono::milliseconds apart,
                                                         std::vector<std::string>& texts) {
        std::vector<test::ScheduledOwner::Copy> schedule;
        for (int i = 0; i < count; ++i) {
            texts.push_back("small copy " + std::to_string(i));
            schedule.push_back({std::chrono::microseconds(i == 0 ? first : apart), texts.back()});
        }
        return schedule;
    }

    std::unique_ptr<CapturePipeline> pipeline;
};

TEST_F(CaptureBacklog, CopiesMadeWhileALargeCopyIsSavedAreAllKept) {
    start();
    // Under the default per-clip limit, and slow enough to save that the channel fills behind it.
    std::string large = "large copy " + std::string(7 << 20, 'x');
    std::vector<std::string> texts{large.substr(0, 40)};
    std::vector<test::ScheduledOwner::Copy> schedule{{std::chrono::microseconds(300ms), large}};
    auto small = burst(10, 100ms, 50ms, texts);
    schedule.insert(schedule.end(), small.begin(), small.end());

    EXPECT_EQ(unread(std::move(schedule)), "") << "copies never asked for while their owner held them";
    EXPECT_TRUE(test::eventually([&] { return stored_texts().size() >= texts.size(); }, 30s));
    EXPECT_EQ(stored_texts(), texts);
}

TEST_F(CaptureBacklog, CopiesMadeWhileTheHistoryIsBusyAreAllKept) {
    start();
    auto other = worker_connection();
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    std::vector<std::string> texts;
    std::string missed = unread(burst(10, 300ms, 100ms, texts));
    ASSERT_TRUE(other.exec("COMMIT"));

    EXPECT_EQ(missed, "") << "copies never asked for while the history was locked";
    EXPECT_TRUE(test::eventually([&] { return stored_texts().size() >= texts.size(); }, 30s));
    EXPECT_EQ(stored_texts(), texts);
}

}  // namespace
}  // namespace quill::capture

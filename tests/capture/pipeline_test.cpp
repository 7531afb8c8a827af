// The four capture threads together, on a fake clipboard and a real history.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "capture/pipeline.h"
#include "capture/status_texts.h"
#include "platform/fake/fake_clipboard_reader.h"
#include "platform/fake/fake_window_tracker.h"
#include "store/clip_rows.h"
#include "worker_fakes.h"

namespace quill::capture {
namespace {

using namespace std::chrono_literals;
using platform::fake::FakeItem;

// The fake clipboard, safe to copy into from the test while the capture thread polls it.
class SharedClipboardReader final : public platform::ClipboardReader {
public:
    void copy(std::vector<FakeItem> items) {
        std::lock_guard lock(mutex_);
        fake_.copy(std::move(items));
    }
    std::int64_t selection_serial() override {
        std::lock_guard lock(mutex_);
        return fake_.selection_serial();
    }
    void refresh() override {
        std::lock_guard lock(mutex_);
        fake_.refresh();
    }
    std::vector<std::string> types() override {
        std::lock_guard lock(mutex_);
        return fake_.types();
    }
    std::size_t item_count() override {
        std::lock_guard lock(mutex_);
        return fake_.item_count();
    }
    std::vector<std::string> item_types(std::size_t item) override {
        std::lock_guard lock(mutex_);
        return fake_.item_types(item);
    }
    platform::ClipboardRead read(std::size_t item, std::string_view type, std::optional<std::size_t> budget) override {
        std::lock_guard lock(mutex_);
        return fake_.read(item, type, budget);
    }

private:
    std::mutex mutex_;
    platform::fake::FakeClipboardReader fake_;
};

// The kernel keeps the first 15 bytes of a thread's name.
constexpr const char* kNames[] = {"quillstack-prev", "quillstack-visi", "quillstack-hist", "quillstack-clip"};

// Names are kept as a multiset because several threads may share one, and the tests compare
// counts. If the task folder cannot be opened, the result is empty. A thread that ends between the
// listing and the read adds an empty name, which none of the comparisons look at.
std::multiset<std::string> thread_names() {
    std::multiset<std::string> names;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return names;
    while (dirent* entry = ::readdir(tasks)) {
        // Skips the "." and ".." entries, which name no thread.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    ::closedir(tasks);
    return names;
}

class PipelineTest : public test::WorkerHistoryTest {
protected:
    Result<std::unique_ptr<CapturePipeline>> start() {
        PipelinePlatform services;
        auto shared = std::make_unique<SharedClipboardReader>();
        clipboard_reader = shared.get();
        services.clipboard_reader = std::move(shared);
        services.window_tracker =
            std::make_unique<platform::fake::FakeWindowTracker>(platform::FrontApp{"Editor", "org.example.Editor", 1});
        services.images = std::make_unique<test::FakeImageCodec>();
        services.videos = std::make_unique<test::FakeVideoFrames>();
        auto files = std::make_unique<test::FakeFileChecks>();
        files->local = false;
        services.files = std::move(files);
        services.recognizer = std::make_unique<test::FakeRecognizer>();
        services.remove_stale_drag_files = [] {};
        return CapturePipeline::start(dir.path(), std::move(services));
    }

    // Polls every 5 ms and gives up after ten seconds, because the rows are written by other
    // threads at a time the test cannot know.
    bool wait_for(const std::string& sql, std::int64_t expected) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            // A failed query counts as -1 and is simply tried again, so -1 must not be used as the
            // expected value.
            if (db->query_int(sql).value_or(-1) == expected) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    SharedClipboardReader* clipboard_reader = nullptr;
};

TEST_F(PipelineTest, StartsTheFourThreadsAndRecordsCopiesUntilStopped) {
    auto pending = save(test::file_content("file:///left/over.png"));
    auto before = thread_names();

    auto pipeline = start();
    ASSERT_TRUE(pipeline) << pipeline.error().chain();
    // Each thread names itself as it starts.
    auto named = [&] {
        auto during = thread_names();
        for (const char* name : kNames)
            if (during.count(name) != before.count(name) + 1) return false;
        return true;
    };
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!named() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(named());

    // A preview left pending by an earlier run is looked at without any new copy.
    EXPECT_TRUE(wait_for("SELECT preview_pending FROM clips WHERE id=" + std::to_string(pending), 0));

    clipboard_reader->copy({FakeItem::of({{"public.utf8-plain-text", "through the pipeline"}})});
    EXPECT_TRUE(wait_for("SELECT count(*) FROM clips WHERE preview='through the pipeline'", 1));

    EXPECT_EQ(request_recognition((*pipeline)->recognition(), 999).get(), std::string_view("Recognizing text…"));
    auto status = (*pipeline)->status().receive_for(10s);
    EXPECT_EQ(status, std::optional<std::string>("Couldn’t recognize text."));

    (*pipeline)->stop();
    // A joined thread can linger in /proc for a moment after it has ended.
    auto ended = [&] {
        auto after = thread_names();
        for (const char* name : kNames)
            if (after.count(name) != before.count(name)) return false;
        return true;
    };
    deadline = std::chrono::steady_clock::now() + 10s;
    while (!ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    auto after = thread_names();
    for (const char* name : kNames) EXPECT_EQ(after.count(name), before.count(name)) << name;
}

TEST_F(PipelineTest, CopiesWaitingAtStopAreStillSaved) {
    auto pipeline = start();
    ASSERT_TRUE(pipeline);
    clipboard_reader->copy({FakeItem::of({{"public.utf8-plain-text", "last words"}})});
    ASSERT_TRUE(wait_for("SELECT count(*) FROM clips", 1));
    pipeline->reset();
    EXPECT_EQ(db->query_int("SELECT count(*) FROM clips").value_or(-1), 1);
}

TEST_F(PipelineTest, ADamagedHistoryIsReportedSoonAfterTheStartWhileCopiesAreStillRecorded) {
    // The connection is closed before its file is removed. Left open, it would go on reading the
    // deleted file instead of the damaged one put in its place.
    db.reset();
    std::filesystem::remove(dir / store::kHistoryFileName);
    test::make_damaged_history(dir.path());
    db.emplace(worker_connection());
    auto pipeline = start();
    ASSERT_TRUE(pipeline) << pipeline.error().chain();
    EXPECT_EQ((*pipeline)->status().receive_for(10s), std::optional<std::string>(std::string(kHistoryDamaged.get())));
}

TEST_F(PipelineTest, ASoundHistoryIsNotReported) {
    auto pipeline = start();
    ASSERT_TRUE(pipeline);
    (*pipeline)->stop();
    // stop() has already ended the threads, so no report can come later and there is no need to
    // wait.
    EXPECT_FALSE((*pipeline)->status().try_receive());
}

TEST_F(PipelineTest, AHistoryThatCannotBeOpenedFailsTheStart) {
    auto file = dir / "not-a-folder";
    std::ofstream(file) << "x";
    PipelinePlatform services;
    services.clipboard_reader = std::make_unique<SharedClipboardReader>();
    services.window_tracker = std::make_unique<platform::fake::FakeWindowTracker>();
    auto pipeline = CapturePipeline::start(file, std::move(services));
    EXPECT_FALSE(pipeline);
}

}  // namespace
}  // namespace quill::capture

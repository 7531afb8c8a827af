// The file preview worker's cycles against a real history, with services that answer what the test sets.
#include <gtest/gtest.h>

#include <thread>

#include "capture/preview_worker.h"
#include "worker_fakes.h"

namespace quill::capture {
namespace {

using test::file_content;

// No thread runs except in the last test. The worker is called directly, and the on_check callback
// lets a test change the history in the middle of a cycle.
class PreviewWorkerTest : public test::WorkerHistoryTest {
protected:
    void SetUp() override {
        WorkerHistoryTest::SetUp();
        auto [sender, receiver] = Channel<PreviewWakeUp>::make(1);
        wake_up = std::move(sender);
        worker.emplace(worker_connection(), FilePreviewServices{&images, &videos, &files}, std::move(receiver));
        // The fake's answer for a 640-pixel preview. Its 1000 bytes are what the tests look for in
        // thumb_length() and in the cost.
        images.file_results[640] = Bytes(1000, 0xAB);
    }

    std::string id_text(std::int64_t id) { return std::to_string(id); }
    std::int64_t pending(std::int64_t id) { return value("SELECT preview_pending FROM clips WHERE id=" + id_text(id)); }
    std::int64_t cost(std::int64_t id) { return value("SELECT cost FROM clips WHERE id=" + id_text(id)); }
    std::int64_t thumb_length(std::int64_t id) {
        return value("SELECT length(thumb) FROM content WHERE id=" + id_text(id));
    }
    std::string preview_kind(std::int64_t id) { return text("SELECT preview_kind FROM clips WHERE id=" + id_text(id)); }

    test::FakeImageCodec images;
    test::FakeVideoFrames videos;
    test::FakeFileChecks files;
    PreviewWakeUpSender wake_up;
    // Holds pointers to the fakes above, so it is declared after them and destroyed first.
    std::optional<PreviewWorker> worker;
};

TEST_F(PreviewWorkerTest, StoresThePreviewAndChargesItToTheClip) {
    auto id = save(file_content("file:///p/a.png"));
    // Saving alone must have flagged the clip, or the checks after the wake-up would prove
    // nothing.
    ASSERT_EQ(pending(id), 1);
    auto cost_before = cost(id);

    worker->handle_wake_up();
    EXPECT_EQ(pending(id), 0);
    EXPECT_EQ(preview_kind(id), "image");
    EXPECT_EQ(thumb_length(id), 1000);
    EXPECT_EQ(cost(id), cost_before + 1000);
}

TEST_F(PreviewWorkerTest, WithoutPreviewOnlyThePendingFlagIsCleared) {
    auto text_file = save(file_content("file:///p/notes.txt"), 1000);
    files.local = false;
    auto remote = save(file_content("file:///p/remote.png"), 2000);
    // Taken before the worker runs, to show that a clip without a preview is charged nothing.
    auto costs = std::pair(cost(text_file), cost(remote));

    worker->handle_wake_up();
    for (auto id : {text_file, remote}) {
        EXPECT_EQ(pending(id), 0);
        EXPECT_EQ(preview_kind(id), "");
        EXPECT_EQ(thumb_length(id), 0);
    }
    EXPECT_EQ(std::pair(cost(text_file), cost(remote)), costs);
}

TEST_F(PreviewWorkerTest, NewestClipsComeFirst) {
    auto older = save(file_content("file:///p/older.png"), 1000);
    auto newer = save(file_content("file:///p/newer.png"), 2000);
    worker->handle_wake_up();
    // One wake-up works through all the pending clips, and the order of the file checks shows
    // which came first.
    EXPECT_EQ(files.checked, (std::vector<std::string>{"/p/newer.png", "/p/older.png"}));
    EXPECT_EQ(preview_kind(older), "image");
    EXPECT_EQ(preview_kind(newer), "image");
}

TEST_F(PreviewWorkerTest, AClipCopiedAgainWhileItsPreviewIsMadeIsExaminedAgain) {
    auto id = save(file_content("file:///p/a.png"), 1000);
    // Counts the checks so that only the first one saves again. Saving on every check would flag
    // the clip anew each time, and the cycle would have no end.
    int checks = 0;
    files.on_check = [&](const std::string&) {
        // The first time, the user copies the same file again: the clip is re-timed and re-flagged.
        if (++checks == 1) save(file_content("file:///p/a.png"), 5000);
    };
    worker->handle_wake_up();
    // The second save flags the clip while its first preview is under way. That mark must survive
    // the first pass, so the same wake-up examines the file twice.
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(pending(id), 0);
    EXPECT_EQ(thumb_length(id), 1000);
}

TEST_F(PreviewWorkerTest, ADeletedClipGetsNoPreview) {
    auto id = save(file_content("file:///p/a.png"));
    // The clip disappears after the worker has picked it up and before there is a preview to
    // store.
    files.on_check = [&](const std::string&) { ASSERT_TRUE(db->exec("DELETE FROM clips WHERE id=" + id_text(id))); };
    worker->handle_wake_up();
    // The late result must not bring back a content row for a clip that is gone.
    EXPECT_EQ(value("SELECT count(*) FROM content"), 0);
}

TEST_F(PreviewWorkerTest, APreviewThatWouldExceedTheHistoryLimitIsNotStored) {
    // 8 MiB is 8,388,608 bytes, the figure used in the costs below.
    change_preferences([](store::Preferences& p) { p.history_limit_mib = 8; });
    auto id = save(file_content("file:///p/a.png"));
    // Leave less room than the 1000-byte preview needs.
    ASSERT_TRUE(db->exec("UPDATE clips SET cost = 8388608 - 500 WHERE id=" + id_text(id)));

    worker->handle_wake_up();
    EXPECT_EQ(pending(id), 0);
    EXPECT_EQ(thumb_length(id), 0);
    EXPECT_EQ(preview_kind(id), "");
    // Adding 1000 to 8,388,108 would give 8,389,108, which is 500 over the limit. The preview is
    // dropped whole and nothing is charged.
    EXPECT_EQ(cost(id), 8388608 - 500);

    // Exactly at the limit is still allowed.
    auto second = save(file_content("file:///p/b.png"));
    // The limit applies to the whole history, so the first clip is set to 0 to leave the sum to
    // the second.
    ASSERT_TRUE(db->exec("UPDATE clips SET cost = 0 WHERE id=" + id_text(id)));
    // 8,387,608 plus the 1000 bytes of the preview is exactly 8,388,608.
    ASSERT_TRUE(db->exec("UPDATE clips SET cost = 8388608 - 1000 WHERE id=" + id_text(second)));
    worker->handle_wake_up();
    EXPECT_EQ(thumb_length(second), 1000);
}

TEST_F(PreviewWorkerTest, AnApplicationIgnoredSinceTheCopyGetsNoPreview) {
    auto id = save(file_content("file:///p/a.png"), 1000, "org.example.Secret");
    // The list holds one application on each line, hence the newline before the added one. It
    // changes after the save, so the worker has to look at the current list and not at that of the
    // time of the copy.
    change_preferences([](store::Preferences& p) { p.ignored_apps += "\norg.example.Secret"; });
    worker->handle_wake_up();
    EXPECT_EQ(pending(id), 0);
    EXPECT_EQ(thumb_length(id), 0);
    // The file is not even checked: the application is ruled out before anything touches the disk.
    EXPECT_TRUE(files.checked.empty());
}

TEST_F(PreviewWorkerTest, WhileRecordingIsPausedPendingClipsWait) {
    auto id = save(file_content("file:///p/a.png"));
    change_preferences([](store::Preferences& p) { p.recording_paused = true; });
    worker->handle_wake_up();
    // Unlike a refused file, a clip met during a pause keeps its flag, so that it can still get a
    // preview later.
    EXPECT_EQ(pending(id), 1);

    change_preferences([](store::Preferences& p) { p.recording_paused = false; });
    // The test has to wake the worker again after changing the preference, and the same clip is
    // then picked up from its flag.
    worker->handle_wake_up();
    EXPECT_EQ(pending(id), 0);
    EXPECT_EQ(thumb_length(id), 1000);
}

TEST_F(PreviewWorkerTest, ADamagedPayloadIsGivenUpOnceAndTheOlderClipsStillGetTheirs) {
    // The damaged clip is the newer one, so it is met first and would hold up the other if the
    // worker stopped at it.
    auto damaged = save(file_content("file:///p/a.png"), 2000);
    auto fine = save(file_content("file:///p/b.png"), 1000);
    // A single byte replaces the stored payload, which can then no longer be read back as a copied
    // file.
    ASSERT_TRUE(db->exec("UPDATE content SET payload = x'05' WHERE id=" + id_text(damaged)));
    worker->handle_wake_up();
    EXPECT_EQ(pending(damaged), 0);
    EXPECT_EQ(thumb_length(damaged), 0);
    EXPECT_EQ(pending(fine), 0);
    EXPECT_EQ(thumb_length(fine), 1000);
}

TEST_F(PreviewWorkerTest, AClipIsNoLongerPendingWhileItsFileIsOpened) {
    // Were the process to end in the middle (a decoder that crashes, or a stop), the
    // file would not be opened again at the next start.
    auto id = save(file_content("file:///p/a.png"));
    // Starts empty, so a check that did not run at all cannot be mistaken for a cleared flag.
    std::optional<std::int64_t> pending_while_opened;
    files.on_check = [&](const std::string&) { pending_while_opened = pending(id); };
    worker->handle_wake_up();
    EXPECT_EQ(pending_while_opened, 0);
    EXPECT_EQ(thumb_length(id), 1000);
}

TEST_F(PreviewWorkerTest, RunHandlesEachWakeUpUntilTheChannelCloses) {
    auto id = save(file_content("file:///p/a.png"));
    ASSERT_EQ(wake_up.try_send(PreviewWakeUp{}), Channel<PreviewWakeUp>::SendResult::Sent);
    std::jthread thread([&] { worker->run(); });
    // Drops the only sender, which closes the channel. It must come before join(), or run() would
    // go on waiting and the test would hang. The wake-up already queued is still handled.
    wake_up = {};
    thread.join();
    EXPECT_EQ(pending(id), 0);
}

}  // namespace
}  // namespace quill::capture

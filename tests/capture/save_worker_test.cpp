// The save worker: thumbnails, saving and the follow-ups of a captured copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "capture/capture_poll.h"
#include "capture/save_worker.h"
#include "capture/status_texts.h"
#include "platform/fake/fake_clipboard_reader.h"
#include "platform/fake/fake_window_tracker.h"
#include "platform/fake/stepped_time.h"
#include "store/limits.h"
#include "store/records.h"
#include "store/search.h"
#include "store/spaces.h"
#include "worker_fakes.h"

namespace quill::capture {
namespace {

using test::text_content;

// Hands copies to the worker either directly through save(), on the test's thread, or through the
// copies channel with run() on another thread where waiting and order matter. What a save did
// shows in the history's rows and in three outgoing channels: status messages, wake-ups for the
// preview worker and ids for recognition. The fixture holds the far end of each, so an empty
// channel is as much a result as a full one. run() returns once the senders of copies are gone, so
// tests that start it must drop them before joining.
class SaveWorkerTest : public test::WorkerHistoryTest {
protected:
    void SetUp() override {
        WorkerHistoryTest::SetUp();
        auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(2);
        auto [status_sender, status_receiver] = Channel<std::string>::make(8);
        // A single place, so that several wake-ups in a row become one.
        auto [wake_sender, wake_receiver] = Channel<PreviewWakeUp>::make(1);
        auto [ocr_sender, ocr_receiver] = Channel<std::int64_t>::make(2);
        copies = std::move(copy_sender);
        status = std::move(status_receiver);
        wake_ups = std::move(wake_receiver);
        requests = std::move(ocr_receiver);
        // The cleanup callback just counts its calls, and it reaches the counter through this
        // fixture, which outlives the worker.
        worker.emplace(worker_connection(), SaveWorker::Services{&images, &clock, [this] { ++drag_cleanups; }},
                       std::move(copy_receiver), std::move(status_sender), std::move(wake_sender),
                       std::move(ocr_sender));
    }

    // The source application is fixed; the test of ignored applications names this same bundle.
    CapturedCopy copy_of(ClipContent items, bool recognize = false) {
        return CapturedCopy{std::move(items), "Editor", "org.example.Editor", recognize};
    }

    test::FakeImageCodec images;
    platform::fake::SteppedTime clock;
    int drag_cleanups = 0;
    Channel<CapturedCopy>::Sender copies;
    Channel<std::string>::Receiver status;
    PreviewWakeUpReceiver wake_ups;
    RecognitionReceiver requests;
    // Last of the members, so it is destroyed before the fakes and the counter it refers to.
    std::optional<SaveWorker> worker;
};

TEST_F(SaveWorkerTest, StoresTheCopyAtTheCurrentTime) {
    worker->save(copy_of(text_content("hello")));
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 1);
    EXPECT_EQ(text("SELECT preview FROM clips"), "hello");
    EXPECT_EQ(text("SELECT source || '|' || bundle FROM clips"), "Editor|org.example.Editor");
    EXPECT_EQ(value("SELECT time FROM clips"), clock.now_ms());
    // Plain text needs no thumbnail, and a save that goes well says nothing and wakes nobody.
    EXPECT_TRUE(images.thumbnail_calls.empty());
    EXPECT_FALSE(status.try_receive());
    EXPECT_FALSE(wake_ups.try_receive());
    EXPECT_FALSE(requests.try_receive());
}

TEST_F(SaveWorkerTest, AnImageGetsAThumbnailOfItsFirstImageAndIsSentForRecognitionWhenAsked) {
    images.thumbnail_result = Bytes{1, 2, 3, 4};
    // The first item has no image, so the search must go on to the second. There the tiff comes
    // before the png, and their different bytes show which one was taken.
    ClipContent items{ClipItem{{{"public.utf8-plain-text", to_bytes("caption")}}},
                      ClipItem{{{"public.tiff", Bytes{9}}, {"public.png", Bytes{8}}}}};
    worker->save(copy_of(items, true));
    ASSERT_EQ(images.thumbnail_calls.size(), 1u);
    EXPECT_EQ(images.thumbnail_calls[0], (std::pair<Bytes, int>{Bytes{9}, 384}));
    EXPECT_EQ(blob("SELECT thumb FROM content"), (Bytes{1, 2, 3, 4}));
    auto id = requests.try_receive();
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, value("SELECT id FROM clips"));

    // Once per save, a re-copy included.
    worker->save(copy_of(items, true));
    // The repeated copy keeps its row, so the same id is sent again.
    EXPECT_EQ(requests.try_receive(), id);
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 1);

    worker->save(copy_of(items, false));
    EXPECT_FALSE(requests.try_receive());
    EXPECT_FALSE(wake_ups.try_receive());
}

// The save lets go of a large copy's content; its follow-ups were settled before.
TEST_F(SaveWorkerTest, ALargeCopyIsFollowedUpAfterTheSaveLetGoOfIt) {
    // 2 MiB of ASCII, so the length in characters checked below is also 2,097,152.
    constexpr std::size_t kCaption = std::size_t{2} << 20;
    ClipContent items{ClipItem{{{"public.utf8-plain-text", Bytes(kCaption, 'c')}}},
                      ClipItem{{{"public.png", Bytes{8}}}}};
    worker->save(copy_of(items, true));
    auto id = requests.try_receive();
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, value("SELECT id FROM clips"));
    EXPECT_EQ(value("SELECT length(search) FROM clips"), static_cast<std::int64_t>(kCaption));
    EXPECT_FALSE(status.try_receive());
}

TEST_F(SaveWorkerTest, AnUndecodableImageIsStoredWithoutThumbnail) {
    images.thumbnail_result.reset();
    worker->save(copy_of({ClipItem{{{"public.png", Bytes{1, 2}}}}}));
    EXPECT_EQ(value("SELECT length(thumb) FROM content"), 0);
    EXPECT_EQ(text("SELECT kind FROM clips"), "image");
}

TEST_F(SaveWorkerTest, AnImageTooLargeForAThumbnailIsSavedAndReportedOnce) {
    struct Case {
        std::optional<platform::PictureSize> declared;
        bool reported;
    };
    images.thumbnail_result.reset();
    int copy = 0;
    // 20,000 × 5,001 is 100,020,000 pixels and is reported; 10,000 × 10,000 is exactly 100,000,000
    // and is not. An image whose size can't be told is saved without a message too.
    for (const Case& c : {Case{platform::PictureSize{20'000, 5'001}, true},
                          Case{platform::PictureSize{10'000, 10'000}, false}, Case{std::nullopt, false}}) {
        images.size = c.declared;
        // The counter goes into the image bytes, so each copy is new content and the number of
        // clips equals the number of copies.
        worker->save(copy_of({ClipItem{{{"public.png", Bytes{1, std::uint8_t(++copy)}}}}}));
        EXPECT_EQ(value("SELECT count(*) FROM clips"), copy);
        if (c.reported) {
            EXPECT_EQ(status.try_receive(), std::optional<std::string>(std::string(kImageTooLarge.get())));
        }
        // After the one message, if any, the channel must be empty.
        EXPECT_FALSE(status.try_receive());
    }
}

TEST_F(SaveWorkerTest, FileReferencesWakeThePreviewWorker) {
    // The second form shows that a file address is recognised under another type and with its
    // scheme in capitals.
    for (auto items : {test::file_content("file:///tmp/a.png"),
                       ClipContent{ClipItem{{{"public.url", to_bytes("FILE:///tmp/b.png")}}}}}) {
        // A file with an image beside it is a file clip: previews, not recognition.
        items[0].representations.push_back({"public.png", Bytes{1}});
        worker->save(copy_of(items, true));
        // Taking the signal also empties the channel, so the next round's wake-up is its own.
        EXPECT_TRUE(wake_ups.try_receive());
        EXPECT_FALSE(requests.try_receive());
    }
    // One waiting signal is enough: a burst of file copies folds into it.
    worker->save(copy_of(test::file_content("file:///tmp/c.png")));
    worker->save(copy_of(test::file_content("file:///tmp/d.png")));
    EXPECT_TRUE(wake_ups.try_receive());
    EXPECT_FALSE(wake_ups.try_receive());
}

TEST_F(SaveWorkerTest, ACopyThatIsNotSavedIsReported) {
    change_preferences([](store::Preferences& p) { p.recording_paused = true; });
    worker->save(copy_of(text_content("paused")));
    EXPECT_EQ(status.try_receive(), std::optional<std::string>(std::string(kNotSaved.get())));

    // Recording is resumed first, so that the ignored application is the sole reason for the
    // second refusal.
    change_preferences([](store::Preferences& p) {
        p.recording_paused = false;
        p.ignored_apps = "org.example.Editor";
    });
    // A file copy would normally wake the preview worker, which makes the missing wake-up below
    // meaningful.
    worker->save(copy_of(test::file_content("file:///tmp/a.png")));
    EXPECT_EQ(status.try_receive(), std::optional<std::string>(std::string(kNotSaved.get())));
    EXPECT_FALSE(wake_ups.try_receive());
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 0);
}

TEST_F(SaveWorkerTest, AFailedSaveIsReported) {
    // Without this table the save fails inside the database, unlike a copy refused by the
    // settings, and the message differs accordingly.
    ASSERT_TRUE(db->exec("DROP TABLE content"));
    worker->save(copy_of(text_content("lost")));
    EXPECT_EQ(status.try_receive(), std::optional<std::string>(std::string(kSaveFailed.get())));
}

// With the soft limit there, nothing more opens.
rlim_t lowest_free_descriptor() {
    // open() gives the lowest free number, so every number below it is taken. As a soft limit it
    // allows just the numbers below itself: with 0 to 11 in use the probe gets 12, and a limit of
    // 12 leaves nothing to hand out.
    int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(probe);
    return static_cast<rlim_t>(probe);
}

// Nothing more can be opened (idle connections took the process's descriptors): the journal
// does not open, and the copy waits, saying so, until a descriptor is free again.
TEST_F(SaveWorkerTest, ACopyWaitsForADescriptorInsteadOfBeingDropped) {
    using namespace std::chrono_literals;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again. The
    // limit holds for the whole process, which is why it is put back before the checks.
    rlimit none = before;
    none.rlim_cur = lowest_free_descriptor();
    // Three seconds later on the fake clock the limit is restored, as if a descriptor had come
    // free. It has to be a timer, because save() keeps this thread until it is done.
    auto freed = clock.start_repeating(3s, 0ms, [&] { ::setrlimit(RLIMIT_NOFILE, &before); });
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    worker->save(copy_of(text_content("kept")));
    ::setrlimit(RLIMIT_NOFILE, &before);

    EXPECT_EQ(value("SELECT count(*) FROM clips"), 1);
    EXPECT_EQ(text("SELECT preview FROM clips"), "kept");
    EXPECT_GE(clock.sleeps, 2) << "it did not wait";
    // One message for the whole wait, however many attempts it took.
    EXPECT_EQ(status.try_receive(), std::optional<std::string>(std::string(kOutOfDescriptors.get())));
    EXPECT_FALSE(status.try_receive());
}

TEST_F(SaveWorkerTest, ACopyGivenUpAfterTheLongestWaitForADescriptorIsReported) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit none = before;
    none.rlim_cur = lowest_free_descriptor();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // No timer restores the limit here, so the wait runs to its end.
    worker->save(copy_of(text_content("lost")));
    ::setrlimit(RLIMIT_NOFILE, &before);

    EXPECT_EQ(value("SELECT count(*) FROM clips"), 0);
    // Two messages in this order: first that the copy waits, then that it was given up.
    EXPECT_EQ(status.try_receive(), std::optional<std::string>(std::string(kOutOfDescriptors.get())));
    EXPECT_EQ(status.try_receive(), std::optional<std::string>(std::string(kSaveFailed.get())));
}

TEST_F(SaveWorkerTest, ALongReadDuringASaveStormLosesNoCopy) {
    using namespace std::chrono_literals;
    // Another connection reads in one transaction, as a long search does: until it ends, no
    // writer can commit.
    auto reader = worker_connection();
    ASSERT_TRUE(reader.exec("BEGIN"));
    auto reading = reader.prepare("SELECT count(*) FROM clips");
    // BEGIN alone takes no lock in SQLite; the first step does. The statement is left unfinished
    // so that the lock stays.
    ASSERT_TRUE(reading && reading->step().value_or(false));

    std::jthread saving([&] { worker->run(); });
    // The channel holds two copies and six are sent while the worker is held up, so the sending
    // has its own thread and this one stays free to end the read.
    std::jthread copying([&] {
        for (int i = 0; i < 6; ++i) (void)copies.send(copy_of(text_content("copy " + std::to_string(i))));
        copies = {};
    });
    // Past the usual two seconds the worker says that it waits, rather than giving the copy up.
    EXPECT_EQ(status.receive_for(20s), std::optional<std::string>(std::string(kHistoryBusy.get())));
    // The statement is reset before the COMMIT, since an unfinished read would go on holding its
    // lock.
    reading->reset();
    ASSERT_TRUE(reader.exec("COMMIT"));
    copying.join();
    saving.join();
    // Messages about waiting may remain in the channel; a failed save may not.
    EXPECT_EQ(value("SELECT count(*) FROM clips"), 6);
    while (auto said = status.try_receive()) EXPECT_NE(*said, kSaveFailed.get());
}

TEST_F(SaveWorkerTest, CopiesMadeWhileAReaderHoldsTheHistoryWaitAndAreSaved) {
    using namespace std::chrono_literals;
    platform::fake::FakeClipboardReader clipboard_reader;
    platform::fake::FakeWindowTracker window_tracker(
        std::optional(platform::FrontApp{"Editor", "org.example.Editor", 1}));
    // The capture gets a status channel of its own, so its messages can't be mistaken for the
    // worker's.
    auto [poll_status, poll_status_receiver] = Channel<std::string>::make(8);
    std::optional<CapturePoll> poll;
    // The capture is given a copy of the sender, so from here on two senders keep the channel
    // open.
    poll.emplace(worker_connection(), CapturePoll::Services{&clipboard_reader, &window_tracker, &clock, [] {}},
                 clipboard_reader.count, copies, std::move(poll_status));

    auto reader = worker_connection();
    ASSERT_TRUE(reader.exec("BEGIN"));
    auto reading = reader.prepare("SELECT count(*) FROM clips");
    ASSERT_TRUE(reading && reading->step().value_or(false));
    std::jthread saving([&] { worker->run(); });

    clipboard_reader.copy({platform::fake::FakeItem::of({{"public.utf8-plain-text", "first"}})});
    EXPECT_FALSE(poll->poll_once());
    // The worker now waits to commit the first copy, which keeps new readers out too.
    EXPECT_EQ(status.receive_for(20s), std::optional<std::string>(std::string(kHistoryBusy.get())));
    // With the first copy in the worker's hands, these two fill the channel exactly. poll_once()
    // must get through although the history admits no new reader.
    for (std::string text : {"second", "third"}) {
        clipboard_reader.copy({platform::fake::FakeItem::of({{"public.utf8-plain-text", text}})});
        EXPECT_FALSE(poll->poll_once());
    }
    EXPECT_FALSE(poll_status_receiver.try_receive()) << "the capture gave a copy up";

    reading->reset();
    ASSERT_TRUE(reader.exec("COMMIT"));
    // The capture's end closes the channel, which ends the worker once it has saved everything.
    copies = {};
    // The fixture's sender and the capture's copy must both be gone, or run() would keep waiting
    // and the join would hang.
    poll.reset();
    saving.join();
    EXPECT_EQ(text("SELECT group_concat(search, ' ') FROM (SELECT search FROM clips ORDER BY id)"),
              "first second third");
}

// Copies come while other connections add, rename, pin, delete, change the settings, search
// and count, as scripts beside the recorder do: every copy is saved.
TEST_F(SaveWorkerTest, CopiesAmongConcurrentWritersAndReadersAreAllSaved) {
    constexpr int kCopies = 60;
    // The settings prune by the real clock.
    clock.set_now_ms(system_clock().now_ms());
    std::atomic<bool> copying{true};
    std::atomic<int> failures{0};
    // What each thread of the load runs, on a connection of its own.
    auto with_history = [&](auto work) {
        // The work is copied into the thread's function, while the flag and the counter are shared
        // by reference; the threads are joined before those go out of scope.
        return [&, work] {
            auto history = worker_connection();
            // Lock conflicts are expected under this load, so each connection waits for its turn;
            // what still fails counts as a failure.
            history.wait_when_busy(std::chrono::seconds(30));
            for (int round = 0; copying; ++round)
                if (!work(history, round)) ++failures;
        };
    };
    std::jthread saving([&] { worker->run(); });
    {
        std::vector<std::thread> load;
        load.emplace_back(with_history([](store::Connection& history, int round) {
            auto saved = store::save_clip(history, text_content("script " + std::to_string(round)),
                                          {"Terminal", "org.example.Terminal"}, {}, system_clock().now_ms());
            return static_cast<bool>(saved);
        }));
        load.emplace_back(with_history([](store::Connection& history, int round) {
            auto preferences = store::load_preferences(history);
            if (!preferences) return false;
            // The limit goes 5000, 5001, 5002 and round again, so successive rounds write
            // different settings.
            preferences->clip_limit = 5000 + round % 3;
            auto transaction = store::save_settings(history, *preferences, std::nullopt);
            // save_settings() hands back a transaction that is still open; the settings take
            // effect with this commit.
            if (!transaction || !transaction->commit()) return false;
            // Looks for clips of the script thread alone, so the copies counted at the end are not
            // deleted. Before the first such clip exists the id is 0, and the calls below must
            // succeed with that as well.
            auto oldest = history.query_int("SELECT coalesce(min(id), 0) FROM clips WHERE search LIKE 'script %'");
            if (!oldest) return false;
            return store::rename_clip(history, *oldest, "title " + std::to_string(round)).has_value() &&
                   store::pin_clip(history, *oldest, 1).has_value() &&
                   store::pin_clip(history, *oldest, {}).has_value() &&
                   store::delete_clip(history, *oldest).has_value();
        }));
        load.emplace_back(with_history([](store::Connection& history, int) {
            return store::list_clips(history, {.text = "copy"}).has_value() &&
                   store::history_statistics(history).has_value();
        }));
        // EXPECT rather than ASSERT: leaving the test early would destroy threads that are still
        // joinable, which ends the process.
        for (int i = 0; i < kCopies; ++i) EXPECT_TRUE(copies.send(copy_of(text_content("copy " + std::to_string(i)))));
        copies = {};
        saving.join();
        // Cleared after the saving thread has ended, so the load goes on for as long as copies are
        // being saved.
        copying = false;
        for (std::thread& thread : load) thread.join();
    }
    EXPECT_EQ(value("SELECT count(*) FROM clips WHERE search LIKE 'copy %'"), kCopies);
    EXPECT_EQ(failures.load(), 0);
    while (auto said = status.try_receive()) EXPECT_NE(*said, kSaveFailed.get());
}

TEST_F(SaveWorkerTest, RunCleansTheDragFolderThenSavesInOrderUntilTheCaptureEnds) {
    std::jthread thread([&] { worker->run(); });
    ASSERT_TRUE(copies.send(copy_of(text_content("one"))));
    ASSERT_TRUE(copies.send(copy_of(text_content("two"))));
    ASSERT_TRUE(copies.send(copy_of(text_content("three"))));
    copies = {};
    thread.join();
    // Once for the run, not once for each copy.
    EXPECT_EQ(drag_cleanups, 1);
    // Ids grow in the order of saving, so they show whether the copies kept theirs.
    auto statement = db->prepare("SELECT preview FROM clips ORDER BY id");
    ASSERT_TRUE(statement);
    std::vector<std::string> previews;
    while (statement->step().value_or(false)) previews.push_back(statement->text(0));
    EXPECT_EQ(previews, (std::vector<std::string>{"one", "two", "three"}));
}

}  // namespace
}  // namespace quill::capture

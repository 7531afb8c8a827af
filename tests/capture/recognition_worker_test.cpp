// The text recognition worker against a real history, with a recogniser that answers what the test sets.
#include <gtest/gtest.h>

#include <thread>

#include "capture/recognition_worker.h"
#include "capture/status_texts.h"
#include "core/unicode.h"
#include "platform/fake/stepped_time.h"
#include "worker_fakes.h"

namespace quill::capture {
namespace {

// Calls the worker on the test's own thread: recognize() to see the cause of a failure, handle()
// to see the status message a request ends in, with run() left to the busy test. The fixture keeps
// the opposite ends of the worker's channels, so a test plays both the requester and the reader of
// messages. The fakes are shared with the worker by address, so a change made between two calls is
// what the next call meets. Results are read back from the history's rows.
class RecognitionWorkerTest : public test::WorkerHistoryTest {
protected:
    void SetUp() override {
        WorkerHistoryTest::SetUp();
        // Two places for waiting requests: the busy test relies on the third being refused.
        auto [request_sender, request_receiver] = Channel<std::int64_t>::make(2);
        auto [status_sender, status_receiver] = Channel<std::string>::make(8);
        requests = std::move(request_sender);
        status = std::move(status_receiver);
        worker.emplace(worker_connection(), RecognitionWorker::Services{&images, &recognizer, &clock},
                       std::move(request_receiver), std::move(status_sender));
        recognizer.lines = {"Invoice NUMBER 42", "Total: ДЯКУЄМО"};
    }

    std::int64_t save_image() {
        // The text gives the clip something to search before recognition. The bytes are the same
        // on each call, so saving again leads to the same clip.
        return save({ClipItem{{{"public.utf8-plain-text", to_bytes("scan")}, {"public.png", Bytes{1, 2, 3}}}}},
                    clock.now_ms(), "org.example.Scanner");
    }

    // Needs no waiting, since handle() has sent its message by the time it returns.
    std::optional<std::string> report() { return status.try_receive(); }
    static std::optional<std::string> said(TextPair text) { return std::string(text.get()); }

    test::FakeImageCodec images;
    test::FakeRecognizer recognizer;
    platform::fake::SteppedTime clock;
    RecognitionSender requests;
    Channel<std::string>::Receiver status;
    // Declared after the fakes it points to, so it is destroyed before them.
    std::optional<RecognitionWorker> worker;
};

TEST_F(RecognitionWorkerTest, StoresTheTextOnceAndMakesItSearchable) {
    auto id = save_image();
    auto cost_before = value("SELECT cost FROM clips");
    std::string search_before = text("SELECT search FROM clips");

    worker->handle(id);
    EXPECT_EQ(report(), said(kTextRecognized));
    EXPECT_EQ(images.picture_sizes, (std::vector<int>{1800}));
    const std::string expected = "Invoice NUMBER 42\nTotal: ДЯКУЄМО";
    EXPECT_EQ(text("SELECT ocr FROM clips"), expected);
    std::string lowered = unicode::lower(expected);
    EXPECT_EQ(text("SELECT search FROM clips"), search_before + " " + lowered);
    // The cost counts bytes, not letters: the text takes 17 + 1 + 21 = 39 (each Cyrillic letter is
    // two bytes), its lowered form 39 more, and the joining space one, so it grows by 79.
    EXPECT_EQ(value("SELECT cost FROM clips"),
              cost_before + static_cast<std::int64_t>(expected.size() + lowered.size() + 1));
    // SQLite's LIKE folds case for ASCII letters alone, so this matches because the stored search
    // text was lowered beforehand.
    EXPECT_EQ(value("SELECT count(*) FROM clips WHERE search LIKE '%дякуємо%'"), 1);

    // A second request is already satisfied: success, and nothing is added again.
    worker->handle(id);
    EXPECT_EQ(report(), said(kTextRecognized));
    EXPECT_EQ(recognizer.calls, 1);
    EXPECT_EQ(text("SELECT ocr FROM clips"), expected);
    EXPECT_EQ(value("SELECT cost FROM clips"),
              cost_before + static_cast<std::int64_t>(expected.size() + lowered.size() + 1));
}

TEST_F(RecognitionWorkerTest, KeepsAtMost32000Characters) {
    auto id = save_image();
    // Joined, these make 20,000 + 1 + 20,000 = 40,001 characters. The cut at 32,000 keeps the
    // whole first line, the line break and 11,999 of the second; being ASCII, characters and bytes
    // agree.
    recognizer.lines = {std::string(20'000, 'a'), std::string(20'000, 'b')};
    ASSERT_TRUE(worker->recognize(id));
    std::string stored = text("SELECT ocr FROM clips");
    EXPECT_EQ(stored.size(), 32'000u);
    EXPECT_EQ(stored.substr(20'000, 1), "\n");
}

TEST_F(RecognitionWorkerTest, FailuresLeaveTheClipAsItWas) {
    auto image = save_image();
    auto plain = save(test::text_content("no picture here"));
    struct Case {
        const char* name;
        std::int64_t id;
        std::function<void()> arrange;
        TextPair cause;
    };
    Case cases[] = {
        {"a clip without image", plain, [] {}, kSelectImage},
        {"a deleted clip", 999, [] {}, kSelectImage},
        {"an undecodable image", image, [&] { images.picture.reset(); }, kImageUnreadable},
        {"a recogniser error", image, [&] { recognizer.error = "engine failed"; }, kRecognizerFailed},
        {"no text", image, [&] { recognizer.lines.clear(); }, kNoTextFound},
    };
    auto search_before = text("SELECT search FROM clips WHERE id=" + std::to_string(image));
    for (auto& c : cases) {
        // Each case starts from working fakes; otherwise the picture removed by one case would
        // hide the cause the next one expects.
        images.picture = platform::Picture{2, 2, Bytes(16, 0xFF)};
        recognizer.error.reset();
        recognizer.lines = {"words"};
        c.arrange();
        // recognize() gives the exact cause, while handle() reports one general message for every
        // case here. Both can run on the same clip because a failure stores nothing.
        auto result = worker->recognize(c.id);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message(), c.cause.get()) << c.name;
        worker->handle(c.id);
        EXPECT_EQ(report(), said(kRecognitionFailed)) << c.name;
    }
    EXPECT_EQ(text("SELECT ocr FROM clips WHERE id=" + std::to_string(image)), "");
    EXPECT_EQ(text("SELECT search FROM clips WHERE id=" + std::to_string(image)), search_before);
}

TEST_F(RecognitionWorkerTest, TheTextMustFitBesideThePinnedClips) {
    auto id = save_image();
    // 8 MiB is 8,388,608 bytes, so a pinned cost of 8,388,600 leaves 8, too few for the 79 that
    // the fixture's lines add. The earlier time makes that clip the older one, first to go once it
    // is unpinned.
    change_preferences([](store::Preferences& p) { p.history_limit_mib = 8; });
    auto pinned = save(test::text_content("pinned"));
    // Pinned clips alone take all but a few bytes of the 8 MiB.
    ASSERT_TRUE(db->exec("UPDATE clips SET space=1, cost=8388600, time=time-1000 WHERE id=" + std::to_string(pinned)));
    auto cost_before = value("SELECT cost FROM clips WHERE id=" + std::to_string(id));

    auto result = worker->recognize(id);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), kNoSpaceForText.get());
    EXPECT_EQ(text("SELECT ocr FROM clips WHERE id=" + std::to_string(id)), "");
    EXPECT_EQ(value("SELECT cost FROM clips WHERE id=" + std::to_string(id)), cost_before);

    // Unpinned clips do not count: they can be pruned to make room.
    ASSERT_TRUE(db->exec("UPDATE clips SET space=NULL WHERE id=" + std::to_string(pinned)));
    EXPECT_TRUE(worker->recognize(id));
    EXPECT_NE(text("SELECT ocr FROM clips WHERE id=" + std::to_string(id)), "");
    EXPECT_EQ(value("SELECT count(*) FROM clips WHERE id=" + std::to_string(pinned)), 0)
        << "the older clip should have been pruned to make room";
}

TEST_F(RecognitionWorkerTest, AThirdWaitingRequestIsRefusedAsBusy) {
    auto id = save_image();
    // No thread is running the worker yet, so the requests stay in the channel and fill it. The
    // refused one names the real image: had it got through, its text would be stored.
    EXPECT_EQ(request_recognition(requests, 1001).get(), kRecognizing.get());
    EXPECT_EQ(request_recognition(requests, 1002).get(), kRecognizing.get());
    EXPECT_EQ(request_recognition(requests, id).get(), kRecognitionBusy.get());
    std::jthread thread([&] { worker->run(); });
    // Dropping the sender closes the channel, which lets run() return after the waiting requests;
    // without it the join would not end.
    requests = {};
    thread.join();
    // Both accepted requests were handled (they name no clip), the refused one never arrived.
    EXPECT_EQ(report(), said(kRecognitionFailed));
    EXPECT_EQ(report(), said(kRecognitionFailed));
    EXPECT_EQ(report(), std::nullopt);
    EXPECT_EQ(text("SELECT ocr FROM clips WHERE id=" + std::to_string(id)), "");
}

// The models are let go after a quiet minute, not before, and only once they were used.
TEST_F(RecognitionWorkerTest, TheRecognizerLetsItsModelsGoAfterAQuietMinute) {
    using namespace std::chrono_literals;
    EXPECT_EQ(worker->release_when_quiet(), std::nullopt) << "nothing was loaded yet";
    worker->handle(save_image());
    ASSERT_EQ(recognizer.calls, 1);
    clock.advance(59s);
    // The answer is the time still to wait: 60 s less the 59 s passed. No value means there is
    // nothing to let go.
    EXPECT_EQ(worker->release_when_quiet(), std::optional(std::chrono::milliseconds(1s)));
    EXPECT_EQ(recognizer.releases, 0);
    clock.advance(1s);
    EXPECT_EQ(worker->release_when_quiet(), std::nullopt);
    EXPECT_EQ(recognizer.releases, 1);
    EXPECT_EQ(worker->release_when_quiet(), std::nullopt);
    EXPECT_EQ(recognizer.releases, 1) << "let go twice";

    // A later image starts it again; a request already satisfied does not use it.
    auto second = save_image();
    worker->handle(second);
    EXPECT_EQ(recognizer.calls, 1) << "the same image content is one clip";
    // Emptying the stored text gives the next request work to do again, and that use starts a new
    // quiet minute.
    db->exec("UPDATE clips SET ocr = ''");
    worker->handle(second);
    EXPECT_EQ(recognizer.calls, 2);
    clock.advance(60s);
    worker->release_when_quiet();
    EXPECT_EQ(recognizer.releases, 2);
}

}  // namespace
}  // namespace quill::capture

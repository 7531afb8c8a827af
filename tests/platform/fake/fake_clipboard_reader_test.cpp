#include "platform/fake/fake_clipboard_reader.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_window_tracker.h"

namespace quill::platform::fake {
namespace {

using Status = ClipboardRead::Status;

TEST(FakeClipboardReader, AnswersForTheLookOfTheLastRefresh) {
    FakeClipboardReader clipboard_reader;
    clipboard_reader.copy({FakeItem::of({{"public.utf8-plain-text", "one"}})}, {"org.nspasteboard.TransientType"});
    EXPECT_EQ(clipboard_reader.selection_serial(), 1);
    EXPECT_EQ(clipboard_reader.item_count(), 0u);
    clipboard_reader.refresh();
    // The types of the whole selection are those of the items followed by the markers given to
    // copy() as its second argument; an item lists just its own.
    EXPECT_EQ(clipboard_reader.types(),
              (std::vector<std::string>{"public.utf8-plain-text", "org.nspasteboard.TransientType"}));
    EXPECT_EQ(clipboard_reader.item_types(0), std::vector<std::string>{"public.utf8-plain-text"});

    // A copy made while reading changes the count at once but the contents only at the next refresh.
    clipboard_reader.on_read = [&](const FakeRead&) { clipboard_reader.copy({FakeItem::of({{"public.utf8-plain-text", "two"}})}); };
    // The hook copies "two" during this very read, yet the answer is still "one", while the serial
    // has already gone to 2.
    ClipboardRead read = clipboard_reader.read(0, "public.utf8-plain-text", std::nullopt);
    EXPECT_EQ(as_text(read.data), "one");
    EXPECT_EQ(clipboard_reader.selection_serial(), 2);
    // Left in place, the hook would copy again at the next read and raise the serial once more.
    clipboard_reader.on_read = nullptr;
    clipboard_reader.refresh();
    EXPECT_EQ(as_text(clipboard_reader.read(0, "public.utf8-plain-text", std::nullopt).data), "two");
}

TEST(FakeClipboardReader, ReadsHonourBudgetsAndAreRecorded) {
    FakeClipboardReader clipboard_reader;
    // The second type is offered without data, which reads as Missing, just like a type not
    // offered or an item index past the end.
    clipboard_reader.copy({FakeItem{{{"public.png", Bytes(10, 1)}, {"public.html", std::nullopt}}}});
    clipboard_reader.refresh();
    // The budget is inclusive: 10 bytes are too many for 9 and fit in 10.
    EXPECT_EQ(clipboard_reader.read(0, "public.png", 9).status, Status::TooLarge);
    EXPECT_EQ(clipboard_reader.read(0, "public.png", 10).status, Status::Data);
    EXPECT_EQ(clipboard_reader.read(0, "public.html", std::nullopt).status, Status::Missing);
    EXPECT_EQ(clipboard_reader.read(0, "public.rtf", std::nullopt).status, Status::Missing);
    EXPECT_EQ(clipboard_reader.read(3, "public.png", std::nullopt).status, Status::Missing);
    // Reads that failed are recorded too, in the order they were made.
    ASSERT_EQ(clipboard_reader.reads.size(), 5u);
    EXPECT_EQ(clipboard_reader.reads[0].type, "public.png");
    EXPECT_EQ(clipboard_reader.reads[0].budget, 9u);
    EXPECT_EQ(clipboard_reader.reads[2].budget, std::nullopt);
}

TEST(FakeWindowTracker, CountsQuestions) {
    FakeWindowTracker window_tracker;
    window_tracker.app = FrontApp{"Notes", "org.example.Notes", 7};
    std::optional<FrontApp> app = window_tracker.front_app();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->app_id, "org.example.Notes");
    window_tracker.app.reset();
    EXPECT_FALSE(window_tracker.front_app());
    // The question answered with nothing counts as well.
    EXPECT_EQ(window_tracker.calls, 2);
}

}  // namespace
}  // namespace quill::platform::fake

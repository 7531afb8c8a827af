/*
 * Checks that the pasteboard and workspace fakes behave as tests built on them expect. A copy
 * raises the pasteboard's change count at once, while types, items and reads answer from the
 * contents taken at the last refresh. Reads are held to a byte budget and recorded, and the
 * workspace counts how often it is asked.
 */
#include "platform/fake/fake_pasteboard.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_workspace.h"

namespace quill::platform::fake {
namespace {

using Status = PasteboardRead::Status;

TEST(FakePasteboard, AnswersForTheLookOfTheLastRefresh) {
    FakePasteboard pasteboard;
    // The second argument adds types to the pasteboard as a whole: types() lists them after the
    // item's own, item_types(0) leaves them out.
    pasteboard.copy({FakeItem::of({{"public.utf8-plain-text", "one"}})}, {"org.nspasteboard.TransientType"});
    EXPECT_EQ(pasteboard.change_count(), 1);
    EXPECT_EQ(pasteboard.item_count(), 0u);
    pasteboard.refresh();
    EXPECT_EQ(pasteboard.types(),
              (std::vector<std::string>{"public.utf8-plain-text", "org.nspasteboard.TransientType"}));
    EXPECT_EQ(pasteboard.item_types(0), std::vector<std::string>{"public.utf8-plain-text"});

    // A copy made while reading changes the count at once but the contents only at the next refresh.
    pasteboard.on_read = [&](const FakeRead&) { pasteboard.copy({FakeItem::of({{"public.utf8-plain-text", "two"}})}); };
    PasteboardRead read = pasteboard.read(0, "public.utf8-plain-text", std::nullopt);
    EXPECT_EQ(as_text(read.data), "one");
    EXPECT_EQ(pasteboard.change_count(), 2);
    // The hook would otherwise copy again during the last read.
    pasteboard.on_read = nullptr;
    pasteboard.refresh();
    EXPECT_EQ(as_text(pasteboard.read(0, "public.utf8-plain-text", std::nullopt).data), "two");
}

TEST(FakePasteboard, ReadsHonourBudgetsAndAreRecorded) {
    FakePasteboard pasteboard;
    pasteboard.copy({FakeItem{{{"public.png", Bytes(10, 1)}, {"public.html", std::nullopt}}}});
    pasteboard.refresh();
    // The budget is inclusive: ten bytes are too many for 9 and fit 10.
    EXPECT_EQ(pasteboard.read(0, "public.png", 9).status, Status::TooLarge);
    EXPECT_EQ(pasteboard.read(0, "public.png", 10).status, Status::Data);
    EXPECT_EQ(pasteboard.read(0, "public.html", std::nullopt).status, Status::Missing);
    EXPECT_EQ(pasteboard.read(0, "public.rtf", std::nullopt).status, Status::Missing);
    EXPECT_EQ(pasteboard.read(3, "public.png", std::nullopt).status, Status::Missing);
    // Refused and missing reads are recorded too, so all five calls above count.
    ASSERT_EQ(pasteboard.reads.size(), 5u);
    EXPECT_EQ(pasteboard.reads[0].type, "public.png");
    EXPECT_EQ(pasteboard.reads[0].budget, 9u);
    EXPECT_EQ(pasteboard.reads[2].budget, std::nullopt);
}

TEST(FakeWorkspace, CountsQuestions) {
    FakeWorkspace workspace;
    workspace.app = FrontmostApp{"Notes", "org.example.Notes", 7};
    std::optional<FrontmostApp> app = workspace.frontmost_app();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundle, "org.example.Notes");
    workspace.app.reset();
    EXPECT_FALSE(workspace.frontmost_app());
    // An empty answer counts as well.
    EXPECT_EQ(workspace.calls, 2);
}

}  // namespace
}  // namespace quill::platform::fake

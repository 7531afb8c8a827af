// The capture poll against a fake clipboard and a real history.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "capture/capture_poll.h"
#include "capture/copy_reader.h"
#include "capture/status_texts.h"
#include "platform/fake/fake_clipboard_reader.h"
#include "platform/fake/fake_window_tracker.h"
#include "platform/fake/stepped_time.h"
#include "store/database.h"
#include "store/preferences.h"
#include "support/temp_dir.h"
#include "worker_fakes.h"

namespace quill::capture {
namespace {

using namespace std::chrono_literals;
using platform::FrontApp;
using platform::fake::FakeEntry;
using platform::fake::FakeItem;

// The fake clipboard names its formats by Apple's type identifiers, and the copies are expected to
// carry the same names, so one set of constants serves for both input and result.
constexpr std::string_view kPlain = "public.utf8-plain-text";
constexpr std::string_view kPng = "public.png";
constexpr std::string_view kRtf = "public.rtf";
constexpr std::string_view kUrl = "public.url";
constexpr std::string_view kUrlName = "public.url-name";
constexpr std::string_view kFileUrl = "public.file-url";
constexpr std::string_view kSource = "org.nspasteboard.source";
constexpr std::string_view kLinkList = "WebURLsWithTitlesPboardType";
constexpr std::size_t kMiB = 1'048'576;

// Keeps the entries in the order given, because the tests tell the order in which types are
// offered from the order in which they are read. The data is a byte vector, so an entry may be
// empty or hold invalid UTF-8.
FakeItem item(std::initializer_list<std::pair<std::string_view, Bytes>> entries) {
    FakeItem made;
    for (const auto& [type, data] : entries) made.entries.push_back(FakeEntry{std::string(type), data});
    return made;
}

FakeItem text_item(std::string_view text) { return FakeItem::of({{kPlain, text}}); }

// A fixed fill value lets a test compare the captured bytes as well as their number.
Bytes filled(std::size_t size, std::uint8_t value = 0x5A) { return Bytes(size, value); }

// Builds a property list of two arrays, the first with the link and the second with its title,
// matched by position. Both strings go in unescaped, so an argument with "&" or "<" would no
// longer give well-formed XML.
std::string link_list(std::string_view link, std::string_view title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><array><array><string>" +
           std::string(link) + "</string></array><array><string>" + std::string(title) +
           "</string></array></array></plist>\n";
}

// The order of the representations is kept, so comparing this list checks their order as well as
// which ones were taken.
std::vector<std::string> types_of(const ClipItem& clip_item) {
    std::vector<std::string> types;
    for (const auto& representation : clip_item.representations) types.push_back(representation.type);
    return types;
}

// Runs the poll step by step on the test's own thread: a test puts a copy on the fake clipboard,
// calls poll_once() and looks into the channels. Time passes through the stepped clock, so nothing
// here depends on how fast the machine is. The preferences come from a real database that the test
// changes through a connection of its own.
class CapturePollTest : public test::WorkerHistoryTest {
protected:
    void SetUp() override {
        // The base class has to be set up first, since start() asks for a connection to its
        // history.
        WorkerHistoryTest::SetUp();
        window_tracker.app = FrontApp{"Editor", "org.example.Editor", 42};
        start();
    }

    // May be called again within a test: it replaces both receivers and the poll. The clipboard's
    // present change count is handed over as already seen, so a copy made before the call is not
    // taken by the new poll.
    void start() {
        auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(2);
        auto [status_sender, status_receiver] = Channel<std::string>::make(8);
        copies = std::move(copy_receiver);
        status = std::move(status_receiver);
        poll.emplace(worker_connection(),
                     CapturePoll::Services{&clipboard_reader, &window_tracker, &clock, [this] { ++drag_cleanups; }},
                     clipboard_reader.count, std::move(copy_sender), std::move(status_sender));
    }

    // One copy by another application, and the poll that follows it.
    std::optional<CapturedCopy> capture(std::vector<FakeItem> items, std::vector<std::string> extra_types = {}) {
        clipboard_reader.copy(std::move(items), std::move(extra_types));
        // A result of true asks for another poll at once, because the clipboard changed during the
        // read. Expecting false keeps such a case from passing for a refused copy, which also
        // leaves the channel empty.
        EXPECT_FALSE(poll->poll_once());
        return copies.try_receive();
    }

    // A failed query gives -1, which cannot be mistaken for a history without clips.
    std::int64_t clips() { return db->query_int("SELECT count(*) FROM clips").value_or(-1); }

    platform::fake::FakeClipboardReader clipboard_reader;
    platform::fake::FakeWindowTracker window_tracker;
    platform::fake::SteppedTime clock;
    int drag_cleanups = 0;
    Channel<CapturedCopy>::Receiver copies;
    Channel<std::string>::Receiver status;
    // Declared last so that it is destroyed first: the poll holds pointers to the reader, the
    // window tracker and the clock above, and its callback writes to the counter.
    std::optional<CapturePoll> poll;
};

TEST_F(CapturePollTest, CapturesANewCopyWithItsApplication) {
    auto copy = capture({text_item("hello")});
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->items.size(), 1u);
    // Comparing the whole item also shows that nothing was added to the one representation
    // offered.
    EXPECT_EQ(copy->items[0], (ClipItem{{{std::string(kPlain), to_bytes("hello")}}}));
    EXPECT_EQ(copy->source, "Editor");
    EXPECT_EQ(copy->bundle, "org.example.Editor");
    EXPECT_FALSE(copy->recognize_text);

    // Nothing new: no second copy, and no look at the clipboard's contents.
    int refreshes = clipboard_reader.refreshes;
    EXPECT_FALSE(poll->poll_once());
    EXPECT_FALSE(copies.try_receive());
    EXPECT_EQ(clipboard_reader.refreshes, refreshes);
}

TEST_F(CapturePollTest, WhatIsOnTheClipboardAtLaunchIsNeverCaptured) {
    clipboard_reader.copy({text_item("there before")});
    // A poll started now takes the count after the copy as its starting point, which is the state
    // of a launch with something already on the clipboard.
    start();
    EXPECT_FALSE(poll->poll_once());
    EXPECT_FALSE(copies.try_receive());
    EXPECT_TRUE(capture({text_item("copied later")}));
}

TEST_F(CapturePollTest, CarriesTheRecognitionSettingOfTheMoment) {
    // The default is off, as the first test shows, so the setting is switched on here to tell a
    // value that was read from one that was left alone.
    change_preferences([](store::Preferences& p) { p.recognize_new_images = true; });
    auto copy = capture({item({{kPng, filled(100)}})});
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->recognize_text);
}

TEST_F(CapturePollTest, WithoutAFrontmostApplicationTheSourceIsTheDesktop) {
    window_tracker.app.reset();
    auto copy = capture({text_item("x")});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->source, "Linux");
    EXPECT_EQ(copy->bundle, "");

    // Name and bundle fall back separately: an application without a name is shown as "Linux" too,
    // but its bundle is kept.
    window_tracker.app = FrontApp{"", "org.example.Nameless", 7};
    copy = capture({text_item("y")});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->source, "Linux");
    EXPECT_EQ(copy->bundle, "org.example.Nameless");
}

TEST_F(CapturePollTest, TakesOneToSixtyFourItems) {
    struct Case {
        std::size_t items;
        bool captured;
    };
    // The limit lies between 64 and 65, and a copy of 65 items is refused whole, not cut down to
    // the first 64. The cases share one poll, and capture() takes each accepted copy out of the
    // channel before the next one is made.
    for (Case c : {Case{1, true}, Case{64, true}, Case{65, false}, Case{0, false}}) {
        std::vector<FakeItem> items;
        for (std::size_t i = 0; i < c.items; ++i) items.push_back(text_item("item " + std::to_string(i)));
        auto copy = capture(std::move(items));
        EXPECT_EQ(copy.has_value(), c.captured) << c.items << " items";
        if (copy) {
            EXPECT_EQ(copy->items.size(), c.items);
        }
    }
}

TEST_F(CapturePollTest, RepresentationsOverThePerClipBudgetAreLeftOnTheClipboard) {
    // The picture of 3 MiB is over the limit of 1 MiB set below, while the caption's seven bytes
    // fit, so one item shows both outcomes.
    FakeItem picture_with_text = item({{kPng, filled(3 * kMiB)}, {kPlain, to_bytes("caption")}});

    change_preferences([](store::Preferences& p) { p.item_limit_mib = 1; });
    auto copy = capture({picture_with_text});
    ASSERT_TRUE(copy);
    EXPECT_EQ(types_of(copy->items[0]), (std::vector<std::string>{std::string(kPlain)}));
    // The picture was never copied out: the read was bounded by the budget.
    ASSERT_FALSE(clipboard_reader.reads.empty());
    EXPECT_EQ(clipboard_reader.reads.front().type, kPng);
    EXPECT_EQ(clipboard_reader.reads.front().budget, std::optional<std::size_t>(kMiB));

    // A limit of 0 means no limit for a clip, and the same picture now comes through with its full
    // 3 MiB.
    change_preferences([](store::Preferences& p) { p.item_limit_mib = 0; });
    copy = capture({picture_with_text});
    ASSERT_TRUE(copy);
    EXPECT_EQ(types_of(copy->items[0]), (std::vector<std::string>{std::string(kPng), std::string(kPlain)}));
    EXPECT_EQ(copy->items[0].representations[0].data.size(), 3 * kMiB);
}

TEST_F(CapturePollTest, ACopyWithNothingReadableIsSkipped) {
    change_preferences([](store::Preferences& p) { p.item_limit_mib = 1; });
    EXPECT_FALSE(capture({item({{kPng, filled(3 * kMiB)}})}));
    EXPECT_FALSE(capture({item({{"application/x-private-format", to_bytes("data")}})}));
    FakeItem refused;
    // An entry without data is a type the clipboard offers but whose read fails, which differs
    // from an entry with empty data.
    refused.entries.push_back(FakeEntry{std::string(kPlain), std::nullopt});
    EXPECT_FALSE(capture({refused, item({{kPng, filled(2 * kMiB)}})}));
}

TEST_F(CapturePollTest, TheBudgetIsSharedByAllItems) {
    change_preferences([](store::Preferences& p) { p.item_limit_mib = 1; });
    // The limit is 1,048,576 bytes. The first item leaves 348,576, the second needs 700,000 and is
    // left out without using up anything, and the third still fits with 300,000. The second item
    // stays in the copy as an empty one, so the others keep their positions.
    auto copy = capture(
        {item({{kPlain, filled(700'000)}}), item({{kPlain, filled(700'000)}}), item({{kPlain, filled(300'000)}})});
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->items.size(), 3u);
    EXPECT_EQ(copy->items[0].representations.size(), 1u);
    EXPECT_TRUE(copy->items[1].representations.empty());
    EXPECT_EQ(copy->items[2].representations.size(), 1u);
}

TEST_F(CapturePollTest, AFileThatDoesNotFitSkipsTheWholeCopy) {
    change_preferences([](store::Preferences& p) { p.item_limit_mib = 1; });
    Bytes long_url = to_bytes("file:///tmp/");
    // Makes the reference 1,048,577 bytes long, one more than the limit of 1 MiB.
    long_url.resize(kMiB + 1, 'a');
    // The text item would fit by itself, but it is not captured without the file: a file reference
    // that is left out drops the copy, where a picture or text that is left out drops only itself.
    EXPECT_FALSE(capture({text_item("first"), item({{kFileUrl, long_url}})}));

    // A file reference that cannot be read at all skips the copy too.
    FakeItem unreadable;
    unreadable.entries.push_back(FakeEntry{std::string(kFileUrl), std::nullopt});
    EXPECT_FALSE(capture({unreadable}));

    // A file item keeps only its file reference.
    auto copy = capture({item({{kFileUrl, to_bytes("file:///tmp/a.txt")}, {kPlain, to_bytes("a.txt")}})});
    ASSERT_TRUE(copy);
    EXPECT_EQ(types_of(copy->items[0]), (std::vector<std::string>{std::string(kFileUrl)}));
}

TEST_F(CapturePollTest, ReadsTheImageFirstAndTheTextsAfterAllItems) {
    // The first item offers its types as RTF, plain text and picture, so the order expected below
    // cannot come from simply following the offer.
    auto copy =
        capture({item({{kRtf, to_bytes("{\\rtf1\\ansi styled}")}, {kPlain, to_bytes("plain")}, {kPng, filled(64)}}),
                 text_item("second item")});
    ASSERT_TRUE(copy);
    EXPECT_EQ(types_of(copy->items[0]),
              (std::vector<std::string>{std::string(kPng), std::string(kPlain), std::string(kRtf)}));

    std::vector<std::string> order;
    // The item with a picture has its texts put off until the other item had its turn. That is why
    // the second item's text is read before both texts of the first, while the texts still end up
    // in the item they belong to.
    for (const auto& read : clipboard_reader.reads) order.push_back(std::to_string(read.item) + ":" + read.type);
    EXPECT_EQ(order, (std::vector<std::string>{"0:public.png", "1:public.utf8-plain-text", "0:public.utf8-plain-text",
                                               "0:public.rtf"}));
}

TEST_F(CapturePollTest, AnRtfOnlyItemGetsItsPlainText) {
    // The braces and control words go, and the space that ends a control word goes with them. The
    // space before the inner group is text and stays, which gives "Hello world".
    auto copy = capture({item({{kRtf, to_bytes("{\\rtf1\\ansi Hello {\\b world}}")}})});
    ASSERT_TRUE(copy);
    // The derived text is added after the RTF it was made from, so the representation that was
    // offered keeps its place.
    ASSERT_EQ(types_of(copy->items[0]), (std::vector<std::string>{std::string(kRtf), std::string(kPlain)}));
    EXPECT_EQ(as_text(copy->items[0].representations[1].data), "Hello world");
}

TEST_F(CapturePollTest, LinkTitles) {
    struct Case {
        const char* name;
        FakeItem copied;
        // Type and content in the order expected in the copy. An empty list stands for no copy at
        // all, not for a copy without representations.
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const std::string link = "https://example.com/page";
    // The item's own link and link name come first, and the list fills in what is missing. Its
    // title is used only when its link is the item's link, so a title never ends up on another
    // page.
    Case cases[] = {
        {"a browser's link keeps its link and takes the title from the link name",
         item({{kUrl, to_bytes(link)},
               {kUrlName, to_bytes("Named page")},
               {kLinkList, to_bytes(link_list(link, "Listed page"))}}),
         {{"public.url", link}, {"public.url-name", "Named page"}}},
        {"a web-link list alone gives the link and its title",
         item({{kLinkList, to_bytes(link_list(link, "Listed page"))}}),
         {{"public.url", link}, {"public.url-name", "Listed page"}}},
        {"a list's title stays off a different link",
         item({{kUrl, to_bytes("https://other.example/")}, {kLinkList, to_bytes(link_list(link, "Listed page"))}}),
         {{"public.url", "https://other.example/"}}},
        {"a list that is not two arrays of one string gives nothing",
         item({{kUrl, to_bytes(link)}, {kLinkList, to_bytes("<plist version=\"1.0\"><array/></plist>")}}),
         {{"public.url", link}}},
        {"a list whose link is not a web link adds no link, and leaves nothing to capture",
         item({{kLinkList, to_bytes(link_list("ftp://example.com/", "Listed"))}}),
         {}},
        {"a link name that is not UTF-8 gives way to the list's title",
         item({{kUrl, to_bytes(link)},
               {kUrlName, Bytes{0xFF, 0xFE}},
               {kLinkList, to_bytes(link_list(link, "Listed page"))}}),
         {{"public.url", link}, {"public.url-name", "Listed page"}}},
        {"an image item takes no title",
         item({{kPng, filled(10)}, {kUrlName, to_bytes("Named")}}),
         {{"public.png", std::string(10, '\x5A')}}},
    };
    for (auto& c : cases) {
        auto copy = capture({c.copied});
        if (c.expected.empty()) {
            EXPECT_FALSE(copy) << c.name;
            continue;
        }
        // The check has to stop the test, since the lines below look into the copy.
        ASSERT_TRUE(copy) << c.name;
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& representation : copy->items[0].representations)
            got.emplace_back(representation.type, std::string(as_text(representation.data)));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(CapturePollTest, SourceMarker) {
    // For a case that is not captured the bundle and source are left empty and are not compared.
    struct Case {
        const char* name;
        Bytes marker;
        bool captured;
        std::string bundle;
        std::string source;
    };
    // A marker of 512 bytes is accepted, while one of 600 bytes or one that is not UTF-8 refuses
    // the copy instead of being ignored. An empty marker counts as none, and the frontmost
    // application is used. A marker that names the frontmost application gets its readable name,
    // and another one is shown by its identifier. In the last case 0xC3 begins a sequence of two
    // bytes and 0x28 cannot continue it.
    Case cases[] = {
        {"600 bytes", Bytes(600, 'a'), false, "", ""},
        {"512 bytes", Bytes(512, 'a'), true, std::string(512, 'a'), std::string(512, 'a')},
        {"empty", {}, true, "org.example.Editor", "Editor"},
        {"another application", to_bytes("org.example.Helper"), true, "org.example.Helper", "org.example.Helper"},
        {"the frontmost application", to_bytes("org.example.Editor"), true, "org.example.Editor", "Editor"},
        {"an ignored application", to_bytes("org.keepassxc.KeePassXC"), false, "", ""},
        {"not UTF-8", Bytes{0xC3, 0x28}, false, "", ""},
    };
    for (auto& c : cases) {
        auto copy = capture({item({{kPlain, to_bytes("text")}, {kSource, c.marker}})});
        ASSERT_EQ(copy.has_value(), c.captured) << c.name;
        if (!copy) continue;
        EXPECT_EQ(copy->bundle, c.bundle) << c.name;
        EXPECT_EQ(copy->source, c.source) << c.name;
        // The marker is used to name the application and is not kept as a representation.
        EXPECT_EQ(types_of(copy->items[0]), (std::vector<std::string>{std::string(kPlain)})) << c.name;
    }

    // The last item that names an application wins.
    auto copy = capture({item({{kPlain, to_bytes("a")}, {kSource, to_bytes("org.example.First")}}),
                         item({{kPlain, to_bytes("b")}, {kSource, to_bytes("org.example.Second")}})});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->bundle, "org.example.Second");
}

TEST_F(CapturePollTest, PrivacyRulesRefuseTheCopy) {
    // The mark may stand among the clipboard's types, as here, or on a single item, as in the next
    // two copies. On an item it refuses the whole copy, the unmarked first item included. The item
    // marks carry empty data, so it is their presence that counts.
    EXPECT_FALSE(capture({text_item("secret")}, {"org.nspasteboard.ConcealedType"}));
    EXPECT_FALSE(
        capture({text_item("first"), item({{kPlain, to_bytes("second")}, {"org.nspasteboard.TransientType", {}}})}));
    EXPECT_FALSE(capture({item({{kPlain, to_bytes("restored")}, {"org.nspasteboard.RestoredType", {}}})}));

    clipboard_reader.denied = true;
    EXPECT_FALSE(capture({text_item("barred")}));
    clipboard_reader.denied = false;

    // A password manager in front is refused even when its copy names another application.
    window_tracker.app = FrontApp{"KeePassXC", "org.keepassxc.keepassxc", 9};
    // Forgets the reads of the copies before, so the check below speaks of this copy alone. With
    // no read at all, not even the marker was fetched: the application in front decides before any
    // content is asked for.
    clipboard_reader.reads.clear();
    EXPECT_FALSE(capture({item({{kPlain, to_bytes("pw")}, {kSource, to_bytes("org.example.Helper")}})}));
    EXPECT_TRUE(clipboard_reader.reads.empty()) << "a refused copy was read";

    // The same poll goes on capturing once an ordinary application is in front, so a refusal
    // leaves nothing behind that affects the next copy.
    window_tracker.app = FrontApp{"Editor", "org.example.Editor", 42};
    EXPECT_TRUE(capture({text_item("fine")}));
}

TEST_F(CapturePollTest, APausedRecordingConsumesTheChange) {
    change_preferences([](store::Preferences& p) { p.recording_paused = true; });
    EXPECT_FALSE(capture({text_item("while paused")}));
    change_preferences([](store::Preferences& p) { p.recording_paused = false; });
    // No new copy is made between resuming and this poll, so anything in the channel could only be
    // the copy made during the pause.
    EXPECT_FALSE(poll->poll_once());
    EXPECT_FALSE(copies.try_receive()) << "a copy made while paused was taken after resuming";
    EXPECT_TRUE(capture({text_item("after resuming")}));
}

TEST_F(CapturePollTest, UnreadableSettingsAreReportedAndTheChangeConsumed) {
    // Puts data that cannot be read as preferences into the row the settings come from. Writing it
    // past the store's own functions is the way to get such a row.
    ASSERT_TRUE(db->exec("INSERT OR REPLACE INTO preferences (id, data) VALUES (1, x'E807')"));
    EXPECT_FALSE(capture({text_item("x")}));
    EXPECT_EQ(status.try_receive(), std::optional<std::string>(std::string(kSettingsUnreadable.get())));

    // With the bad row gone the settings no longer stand in the way, so a copy turning up now
    // would mean that the change was still waiting to be handled.
    ASSERT_TRUE(db->exec("DELETE FROM preferences"));
    EXPECT_FALSE(poll->poll_once());
    EXPECT_FALSE(copies.try_receive()) << "the change was looked at again";
}

TEST_F(CapturePollTest, ABusyHistoryLeavesTheCopyToTheLastSettingsRead) {
    change_preferences([](store::Preferences& p) { p.recognize_new_images = true; });
    // This capture makes the poll read the settings once with success, and those values have to
    // serve while the database is locked. Recognition is on, against the default, so the later
    // check can tell remembered settings from default ones.
    EXPECT_TRUE(capture({text_item("settings read")}));
    // A writer about to commit keeps every reader out, the capture's read of the settings too.
    auto writer = worker_connection();
    ASSERT_TRUE(writer.exec("BEGIN EXCLUSIVE"));
    auto copy = capture({text_item("while busy")});
    ASSERT_TRUE(copy) << "a busy read of the settings cost the copy";
    EXPECT_EQ(as_text(copy->items[0].representations[0].data), "while busy");
    EXPECT_TRUE(copy->recognize_text);
    // A busy database is a passing state and is not reported, unlike settings that were read and
    // could not be understood.
    EXPECT_FALSE(status.try_receive());
    ASSERT_TRUE(writer.exec("COMMIT"));
}

TEST_F(CapturePollTest, SettingsBusyFromTheStartAreWaitedForOnce) {
    // Recording is paused before start() because the default would capture. A copy that is refused
    // while the database is locked therefore shows that the stored settings were known, although
    // this poll had not captured anything yet.
    change_preferences([](store::Preferences& p) { p.recording_paused = true; });
    start();
    auto writer = worker_connection();
    ASSERT_TRUE(writer.exec("BEGIN EXCLUSIVE"));
    EXPECT_FALSE(capture({text_item("while paused and busy")})) << "the settings read at the start were not used";
    EXPECT_FALSE(status.try_receive());
    ASSERT_TRUE(writer.exec("COMMIT"));
}

TEST_F(CapturePollTest, WithoutAPerClipLimitACopyTheHistoryCannotStoreIsLeftUnread) {
    change_preferences([](store::Preferences& p) { p.item_limit_mib = 0; });
    auto history = worker_connection();
    // A history that holds values of at most 100,000 bytes, less the room for the rest of a row.
    sqlite3_limit(history.handle(), SQLITE_LIMIT_LENGTH, 165'536);
    auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(2);
    auto [status_sender, status_receiver] = Channel<std::string>::make(8);
    // capture() reads from the fixture's receiver, so the new channel has to take its place there.
    // The status receiver is not looked at and stays a local.
    copies = std::move(copy_receiver);
    poll.emplace(std::move(history), CapturePoll::Services{&clipboard_reader, &window_tracker, &clock, [] {}},
                 clipboard_reader.count, std::move(copy_sender), std::move(status_sender));

    EXPECT_FALSE(capture({text_item(std::string(100'001, 'x'))}));
    ASSERT_FALSE(clipboard_reader.reads.empty());
    EXPECT_EQ(clipboard_reader.reads.back().budget, std::optional<std::size_t>(100'000))
        << "read past what can be stored";
    // Exactly 100,000 bytes is still accepted, against 100,001 above.
    EXPECT_TRUE(capture({text_item(std::string(100'000, 'y'))}));
}

TEST_F(CapturePollTest, ACopyMadeWhileReadingReplacesTheOneBeingRead) {
    bool copied_again = false;
    // Runs in the middle of a read and makes another copy there. The flag limits this to one,
    // since a new copy on every read would replace the one being read again and again and none
    // would be delivered.
    clipboard_reader.on_read = [&](const platform::fake::FakeRead&) {
        if (copied_again) return;
        copied_again = true;
        clipboard_reader.copy({text_item("newer")});
    };
    clipboard_reader.copy({text_item("older")});
    // The change count moved during the read, so the older content is dropped and not sent.
    // Returning true tells the caller not to pause, as the newer copy is already waiting.
    EXPECT_TRUE(poll->poll_once()) << "should poll again at once";
    EXPECT_FALSE(copies.try_receive());

    EXPECT_FALSE(poll->poll_once());
    auto copy = copies.try_receive();
    ASSERT_TRUE(copy);
    EXPECT_EQ(as_text(copy->items[0].representations[0].data), "newer");
    EXPECT_FALSE(copies.try_receive());
}

// An owner that takes the clipboard before it can answer (Xwayland's window manager for a
// Wayland client) gives nothing at first: the copy is read again a few times while it stays.
TEST_F(CapturePollTest, ACopyItsOwnerAnswersLateIsReadAgain) {
    // Set in the tests for reading again: for a reader that reports changes, an owner that answers
    // late causes no new report, so the poll has to plan another look itself.
    clipboard_reader.reports = true;
    FakeItem unanswered;
    unanswered.entries.push_back(FakeEntry{std::string(kPlain), std::nullopt});
    EXPECT_FALSE(capture({unanswered}));
    ASSERT_TRUE(poll->reread_pending());

    // Not before its pause is over.
    int refreshes = clipboard_reader.refreshes;
    // The clock has not moved since the failed read, so this poll must leave the clipboard alone.
    EXPECT_FALSE(poll->poll_once());
    EXPECT_EQ(clipboard_reader.refreshes, refreshes);

    // The same owner answers now: the clipboard's contents change, its change count does not.
    std::int64_t change = clipboard_reader.count;
    clipboard_reader.copy({text_item("answered late")});
    // copy() also raises the count, which would look like a new copy. Putting the old value back
    // leaves the planned reread as the one reason to look at the clipboard.
    clipboard_reader.count = change;
    // While a reread is planned the longest wait ends when it is due, so advancing by exactly that
    // much is enough.
    clock.advance(poll->longest_wait());
    EXPECT_FALSE(poll->poll_once());
    auto copy = copies.try_receive();
    ASSERT_TRUE(copy);
    EXPECT_EQ(as_text(copy->items[0].representations[0].data), "answered late");
    EXPECT_FALSE(poll->reread_pending());

    // Read once: nothing more comes of it.
    clock.advance(10s);
    EXPECT_FALSE(poll->poll_once());
    EXPECT_FALSE(copies.try_receive());
}

TEST_F(CapturePollTest, AnOwnerThatNeverAnswersIsReadAgainOnlyAFewTimes) {
    clipboard_reader.reports = true;
    FakeItem unanswered;
    unanswered.entries.push_back(FakeEntry{std::string(kPlain), std::nullopt});
    int refreshes = clipboard_reader.refreshes;
    EXPECT_FALSE(capture({unanswered}));
    // Ten steps of a second are meant to be more than the rereads need, so the steps left over
    // show that the poll has stopped trying.
    for (int i = 0; i < 10; ++i) {
        clock.advance(1s);
        EXPECT_FALSE(poll->poll_once());
    }
    // One look when the copy was made, and one more for each entry in the table of pauses.
    EXPECT_EQ(clipboard_reader.refreshes - refreshes, 1 + static_cast<int>(std::size(kRereadPauses)));
    EXPECT_FALSE(poll->reread_pending());
    EXPECT_FALSE(copies.try_receive());
    // Idle again: the wait lasts until the next pruning.
    EXPECT_GT(poll->longest_wait(), 1min);
}

// Why a copy gave nothing, as read_copy tells it: over the budget (of the per-clip limit or of
// what the history can store) before a failed read, before an empty one.
TEST(ReadCopy, SaysWhyItGaveNothing) {
    FakeItem refused;
    refused.entries.push_back(FakeEntry{std::string(kPlain), std::nullopt});
    FakeItem empty = item({{kPlain, Bytes{}}});
    struct Case {
        const char* what;
        std::vector<FakeItem> items;
        // The second bound, what the history can store in bytes. The cases for the per-clip limit
        // set it to 4 MiB so that it is not the one exceeded, and the text of 11 bytes meets a
        // bound of 10.
        std::size_t most_bytes;
        std::optional<CopyUnread> why;  // nothing: read
    };
    // The mixed cases settle which reason is told. A failed read beside a picture that is too
    // large gives OverBudget, and a failed read beside an empty text gives ReadFailed.
    const Case cases[] = {
        {"a text that fits", {text_item("fits")}, 100, std::nullopt},
        {"a picture over the per-clip limit", {item({{kPng, filled(kMiB + 1)}})}, kMiB * 4, CopyUnread::OverBudget},
        {"a text over what the history can store", {text_item("eleven char")}, 10, CopyUnread::OverBudget},
        {"a refused text beside a picture over the limit",
         {refused, item({{kPng, filled(kMiB + 1)}})},
         kMiB * 4,
         CopyUnread::OverBudget},
        {"a refused text beside an empty one", {refused, empty}, 100, CopyUnread::ReadFailed},
        {"an unreadable file reference",
         {FakeItem{{FakeEntry{std::string(kFileUrl), std::nullopt}}}},
         100,
         CopyUnread::ReadFailed},
        {"an empty text", {empty}, 100, CopyUnread::GaveNothing},
        {"a type the history does not keep",
         {item({{"application/x-private-format", to_bytes("data")}})},
         100,
         CopyUnread::GaveNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::fake::FakeClipboardReader clipboard_reader;
        clipboard_reader.copy(c.items);
        clipboard_reader.refresh();
        // The types are gathered by item index, since read_copy() takes them as a list by item and
        // reads the clipboard by the same index.
        std::vector<std::vector<std::string>> types;
        for (std::size_t index = 0; index < c.items.size(); ++index)
            types.push_back(clipboard_reader.item_types(index));
        // The third argument is the per-clip limit in MiB, here 1, so a picture of one byte more
        // than a MiB is over it.
        auto read = read_copy(clipboard_reader, std::move(types), 1, c.most_bytes);
        // A case without a reason has to be read, and a case with one must not be.
        EXPECT_EQ(read.has_value(), !c.why);
        if (!read && c.why) {
            EXPECT_EQ(read.error(), *c.why);
        }
    }
}

// A copy over the budget is as large on every read: refused at once, and no status for it. A
// copy whose reads failed or came back empty may still answer, and is read again.
TEST_F(CapturePollTest, OnlyACopyThatMayStillAnswerIsReadAgain) {
    clipboard_reader.reports = true;
    change_preferences([](store::Preferences& p) { p.item_limit_mib = 1; });
    FakeItem refused;
    refused.entries.push_back(FakeEntry{std::string(kPlain), std::nullopt});
    Bytes long_url = to_bytes("file:///tmp/");
    long_url.resize(kMiB + 1, 'a');
    struct Case {
        const char* what;
        std::vector<FakeItem> items;
        bool read_again;
    };
    // In the third case the refused text might still answer, but the picture over the limit
    // decides and the copy is given up. The cases run on one poll, so each new copy also has to
    // replace whatever the one before left planned.
    const Case cases[] = {
        {"a picture over the per-clip limit", {item({{kPng, filled(3 * kMiB)}})}, false},
        {"a file reference over it", {item({{kFileUrl, long_url}})}, false},
        {"a refused text beside a picture over it", {refused, item({{kPng, filled(2 * kMiB)}})}, false},
        {"a refused read", {refused}, true},
        {"an empty answer", {item({{kPlain, Bytes{}}})}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(capture(c.items));
        EXPECT_EQ(poll->reread_pending(), c.read_again);
        // The counts are taken after the first look, so the checks below cover later looks alone.
        std::size_t reads = clipboard_reader.reads.size();
        int refreshes = clipboard_reader.refreshes;
        for (int i = 0; i < 10; ++i) {
            clock.advance(1s);
            EXPECT_FALSE(poll->poll_once());
        }
        // A copy that may still answer uses up its pauses, one look for each, because the fake's
        // content never changes here. A copy over the budget gets none.
        int looks = c.read_again ? static_cast<int>(std::size(kRereadPauses)) : 0;
        EXPECT_EQ(clipboard_reader.refreshes - refreshes, looks);
        if (!c.read_again) {
            // For a copy over the budget it is not enough that the clipboard is not refreshed: no
            // content may be read again either.
            EXPECT_EQ(clipboard_reader.reads.size(), reads);
        }
        EXPECT_FALSE(copies.try_receive());
        EXPECT_FALSE(status.try_receive());
    }
}

// A copy left alone on purpose, or an emptied clipboard, is not read again.
TEST_F(CapturePollTest, ARefusedCopyIsNotReadAgain) {
    clipboard_reader.reports = true;
    window_tracker.app = FrontApp{"KeePassXC", "org.keepassxc.keepassxc", 9};
    // Nothing comes of this copy, just as with an owner that does not answer, but here the poll
    // itself declined to read it, so waiting for a better answer would be pointless.
    EXPECT_FALSE(capture({text_item("secret")}));
    EXPECT_FALSE(poll->reread_pending());
    window_tracker.app = FrontApp{"Editor", "org.example.Editor", 42};
    clipboard_reader.copy({text_item("marked")}, {"org.nspasteboard.ConcealedType"});
    EXPECT_FALSE(poll->poll_once());
    EXPECT_FALSE(poll->reread_pending());
    // Nobody owns the clipboard any more: there is nothing to wait for.
    clipboard_reader.copy({});
    EXPECT_FALSE(poll->poll_once());
    EXPECT_FALSE(poll->reread_pending());
}

TEST_F(CapturePollTest, PollsFasterForTwoSecondsAfterAChange) {
    EXPECT_EQ(poll->pause(), 90ms);
    capture({text_item("x")});
    EXPECT_EQ(poll->pause(), 18ms);
    // The two seconds exclude their end: at 1999 ms the short pause still holds, and at 2000 ms
    // the long one is back.
    clock.advance(1999ms);
    EXPECT_EQ(poll->pause(), 18ms);
    clock.advance(1ms);
    EXPECT_EQ(poll->pause(), 90ms);
}

TEST_F(CapturePollTest, PrunesAndCleansTheDragFolderEveryTenMinutes) {
    change_preferences([](store::Preferences& p) { p.retention_days = 1; });
    // The clip has time 0, which is further back than the one day of retention. The second
    // statement uses last_insert_rowid() to tie the content to the clip just inserted, so the two
    // statements must stay together and in this order.
    ASSERT_TRUE(
        db->exec("INSERT INTO clips (hash, kind, preview, search, source, bundle, source_search, time, bytes, cost) "
                 "VALUES (randomblob(32), 'text', 'old', 'old', 'App', '', 'app ', 0, 3, 515);"
                 "INSERT INTO content (id, payload, thumb) VALUES (last_insert_rowid(), x'00', x'')"));

    // After 599 s nothing has been cleaned, and the next second completes the 600 s of ten
    // minutes. The first check also shows that no pruning takes place right at the start.
    clock.advance(599s);
    poll->poll_once();
    EXPECT_EQ(clips(), 1);
    EXPECT_EQ(drag_cleanups, 0);

    clock.advance(1s);
    poll->poll_once();
    EXPECT_EQ(clips(), 0);
    EXPECT_EQ(drag_cleanups, 1);

    // The interval starts again, and unreadable settings do not hold the cleanup back.
    ASSERT_TRUE(db->exec("INSERT OR REPLACE INTO preferences (id, data) VALUES (1, x'E807')"));
    // Counted from the cleanup at 600 s, the next one is due at 1200 s and not a second sooner.
    // Pruning depends on the retention setting, but the drag folder does not, so its cleanup runs
    // in spite of the bad row.
    clock.advance(599s);
    poll->poll_once();
    EXPECT_EQ(drag_cleanups, 1);
    clock.advance(1s);
    poll->poll_once();
    EXPECT_EQ(drag_cleanups, 2);
}

// A clock whose sleeps are counted and which stops the loop after a few of them.
class StoppingClock final : public Clock {
public:
    std::int64_t now_ms() override { return inner.now_ms(); }
    std::chrono::steady_clock::time_point monotonic() override { return inner.monotonic(); }
    void sleep_for(std::chrono::milliseconds duration) override {
        // Time moves on first, then the sleep is noted, then the callback runs. The number passed
        // to it therefore includes this sleep, and what it does happens at the end of the sleep.
        inner.sleep_for(duration);
        sleeps.push_back(duration);
        // Calling an empty std::function would throw, so a clock without a callback just counts.
        if (on_sleep) on_sleep(sleeps.size());
    }
    platform::fake::SteppedTime inner;
    std::vector<std::chrono::milliseconds> sleeps;
    std::function<void(std::size_t)> on_sleep;
};

TEST_F(CapturePollTest, TheLoopSleepsBetweenPollsAndStopsWhenAsked) {
    StoppingClock stepping;
    auto history = store::open_history(dir.path());
    ASSERT_TRUE(history);
    auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(2);
    auto [status_sender, status_receiver] = Channel<std::string>::make(8);
    CapturePoll loop(std::move(*history), CapturePoll::Services{&clipboard_reader, &window_tracker, &stepping, [] {}},
                     clipboard_reader.count, std::move(copy_sender), std::move(status_sender));
    std::stop_source stop;
    // The copy is made at the end of the second sleep, so two idle pauses of 90 ms come before it
    // and two short ones of 18 ms after it. The stop is requested in the fourth sleep, and the
    // loop leaves without a fifth.
    stepping.on_sleep = [&](std::size_t sleeps) {
        if (sleeps == 2) clipboard_reader.copy({text_item("copied")});
        if (sleeps == 4) stop.request_stop();
    };
    loop.run(stop.get_token());
    EXPECT_EQ(stepping.sleeps, (std::vector<std::chrono::milliseconds>{90ms, 90ms, 18ms, 18ms}));
    EXPECT_TRUE(copy_receiver.try_receive());
}

// Copies 10 ms apart, the first 5 ms into an idle wait: each one ends the wait it comes in,
// so none is replaced before it was read, and the loop never sleeps out a whole pause.
TEST_F(CapturePollTest, ACopyEndsTheWaitSoABurstIsReadCopyByCopy) {
    StoppingClock stepping;
    auto history = store::open_history(dir.path());
    ASSERT_TRUE(history);
    constexpr int kBurst = 20;
    // Room for the whole burst, because nothing is received until run() has returned.
    auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(kBurst);
    auto [status_sender, status_receiver] = Channel<std::string>::make(8);
    CapturePoll loop(std::move(*history), CapturePoll::Services{&clipboard_reader, &window_tracker, &stepping, [] {}},
                     clipboard_reader.count, std::move(copy_sender), std::move(status_sender));
    for (int i = 0; i < kBurst; ++i)
        clipboard_reader.copy_during_wait(i == 0 ? 5ms : 10ms, {text_item("burst " + std::to_string(i))});
    std::stop_source stop;
    // Twenty waits are ended by copies. The one after them runs its full time, and the stop is
    // requested there.
    stepping.on_sleep = [&](std::size_t sleeps) {
        if (sleeps == kBurst + 1) stop.request_stop();
    };
    loop.run(stop.get_token());

    // The first copy cuts the idle pause of 90 ms short after 5 ms, and the other 19 arrive 10 ms
    // into a pause of 18 ms. Had the waits run to their end, copies would have been replaced
    // before they were read.
    std::vector<std::chrono::milliseconds> expected_waits{5ms};
    expected_waits.insert(expected_waits.end(), kBurst - 1, 10ms);
    // After the last copy the loop waits out the short pause of a busy clipboard.
    expected_waits.push_back(18ms);
    EXPECT_EQ(clipboard_reader.waits, expected_waits);
    for (int i = 0; i < kBurst; ++i) {
        auto copy = copy_receiver.try_receive();
        ASSERT_TRUE(copy) << "copy " << i << " was lost";
        EXPECT_EQ(as_text(copy->items[0].representations[0].data), "burst " + std::to_string(i));
    }
    EXPECT_FALSE(copy_receiver.try_receive());
}

// The save worker is behind and the channel full: the copies wait in order, and move on as
// it takes them. A clipboard that reports its changes is never polled: the only time limit on
// a wait is the next pruning, minutes away.
TEST_F(CapturePollTest, CopiesWaitInOrderWhileTheSaveWorkerIsBehind) {
    StoppingClock stepping;
    clipboard_reader.reports = true;
    auto history = store::open_history(dir.path());
    ASSERT_TRUE(history);
    auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(2);
    auto [status_sender, status_receiver] = Channel<std::string>::make(8);
    CapturePoll loop(std::move(*history), CapturePoll::Services{&clipboard_reader, &window_tracker, &stepping, [] {}},
                     clipboard_reader.count, std::move(copy_sender), std::move(status_sender));
    constexpr int kCopies = 10;
    for (int i = 0; i < kCopies; ++i) clipboard_reader.copy_during_wait(10ms, {text_item("copy " + std::to_string(i))});
    std::vector<std::string> received;
    std::stop_source stop;
    // Sleeps of the copies' arrivals, then of waits that only the receives below end.
    stepping.on_sleep = [&](std::size_t) {
        // Until ten waits are on record the copies are still arriving, and nothing is received so
        // that channel and backlog fill up.
        if (clipboard_reader.waits.size() < kCopies) return;
        // Of the ten copies two are in the channel and eight wait behind it. Each receive frees a
        // place for one of them, so the backlog goes 8, 7, 6 and so on. The last two receives
        // empty the channel, and std::min keeps the unsigned subtraction from wrapping below zero
        // there.
        std::size_t waiting = kCopies - 2;
        EXPECT_EQ(loop.backlog(), waiting - std::min(waiting, received.size()));
        if (auto copy = copy_receiver.try_receive())
            received.emplace_back(as_text(copy->items[0].representations[0].data));
        if (received.size() == kCopies) stop.request_stop();
    };
    loop.run(stop.get_token());

    std::vector<std::string> expected;
    for (int i = 0; i < kCopies; ++i) expected.push_back("copy " + std::to_string(i));
    EXPECT_EQ(received, expected);
    EXPECT_FALSE(status_receiver.try_receive());
    // Skips the first ten sleeps, which the arriving copies cut to 10 ms each. Later ones have to
    // last at least a second, far longer than either polling pause.
    for (std::size_t i = kCopies; i < stepping.sleeps.size(); ++i)
        EXPECT_GE(stepping.sleeps[i], 1s) << "no poll of a clipboard that reports its changes";
}

TEST_F(CapturePollTest, PastItsBoundsTheBacklogSkipsCopiesAndSaysSoOnce) {
    struct Case {
        const char* name;
        std::size_t copies;
        std::size_t bytes;
        std::size_t copy_size;
        std::size_t kept;  // in the backlog, beyond the channel's two
    };
    // Eight copies are made and two go into the channel. In the first case three more wait and
    // three are skipped. With 3000 bytes a second copy of 2000 would bring the backlog to 4000, so
    // one waits and five are skipped. With 5000 bytes two copies make 4000 and a third would make
    // 6000, so two wait and four are skipped.
    const Case cases[] = {
        {"count", 3, std::size_t{1} << 30, 10, 3},
        // The first waiting copy is kept whatever its size.
        {"bytes", 100, 3000, 2000, 1},
        {"bytes, two fit", 100, 5000, 2000, 2},
    };
    for (const Case& c : cases) {
        // Each case gets new channels and a new poll, so neither the backlog nor the fact that
        // skipping was already reported carries over.
        auto [copy_sender, copy_receiver] = Channel<CapturedCopy>::make(2);
        auto [status_sender, status_receiver] = Channel<std::string>::make(8);
        CapturePoll bounded(worker_connection(),
                            CapturePoll::Services{&clipboard_reader, &window_tracker, &clock, [] {}, c.copies, c.bytes},
                            clipboard_reader.count, std::move(copy_sender), std::move(status_sender));
        for (int i = 0; i < 8; ++i) {
            // Each copy is filled with its own letter, from "a" to "h", so one byte is enough to
            // tell which copy was kept.
            clipboard_reader.copy(
                {FakeItem{{FakeEntry{std::string(kPlain), Bytes(c.copy_size, static_cast<std::uint8_t>('a' + i))}}}});
            bounded.poll_once();
        }
        EXPECT_EQ(bounded.backlog(), c.kept) << c.name;
        std::vector<std::string> texts;
        while (auto text = status_receiver.try_receive()) texts.push_back(*text);
        // Between three and five copies are skipped depending on the case, and there is still a
        // single message.
        EXPECT_EQ(texts, std::vector<std::string>{std::string(kCopiesSkipped.get())}) << c.name;
        // The oldest copies are the ones kept.
        auto first = copy_receiver.try_receive();
        ASSERT_TRUE(first) << c.name;
        EXPECT_EQ(first->items[0].representations[0].data[0], 'a') << c.name;
    }
}

// A change that came between the poll and the wait is not waited for.
TEST_F(CapturePollTest, AWaitForAChangeAlreadySeenIsOverAtOnce) {
    // Hides the fixture's clock, so the number of sleeps counted below belongs to the two waits
    // made here.
    platform::fake::SteppedTime clock;
    WakeSignal wake;
    clipboard_reader.copy({text_item("already there")});
    // Passing the count before the present one says that the last change has not been seen yet, so
    // the wait ends after 0 ms without a sleep. With the present count, as in the second call, the
    // fake does wait. The loop tests above rely on this behaviour of the fake.
    clipboard_reader.wait_for_change(clipboard_reader.count - 1, 90ms, clock, wake);
    EXPECT_EQ(clipboard_reader.waits, (std::vector<std::chrono::milliseconds>{0ms}));
    EXPECT_EQ(clock.sleeps, 0);
    clipboard_reader.wait_for_change(clipboard_reader.count, 90ms, clock, wake);
    EXPECT_EQ(clock.sleeps, 1);
}

}  // namespace
}  // namespace quill::capture

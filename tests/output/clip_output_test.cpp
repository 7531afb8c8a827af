/*
 * Checks how a picked clip becomes clipboard content and what happens around that write.
 * output_items is tested as a plain conversion from stored items and a mode to the items to write.
 * The WriteSelectedClip fixture then runs the full step on a real history database in a temporary
 * folder with fake platform services: read the clip, convert it, write it, hide the panel, and
 * either leave a pending paste or return a hint. The last test covers restore_abandoned_clipboard,
 * which puts the newest clip back once the application that owned the clipboard has gone.
 */
#include <gtest/gtest.h>

#include "clip/vocabulary.h"
#include "output/clip_output.h"
#include "output/keep_alive.h"
#include "output/output_texts.h"
#include "platform/fake/fake_clipboard_writer.h"
#include "platform/fake/fake_paste_access.h"
#include "platform/fake/fake_user_defaults.h"
#include "store/database.h"
#include "store/save.h"
#include "platform/fake/stepped_time.h"
#include "support/temp_dir.h"

namespace quill::output {
namespace {

using platform::AppWindow;

Representation rep(std::string type, std::string_view data) { return {std::move(type), to_bytes(data)}; }
// A marker with no data that is expected as the last representation of every item written, not
// just of the first.
const Representation kRestored{std::string(kRestoredType), {}};

// One conversion. A case expects either content or an error, never both: when error is set,
// expected is left empty and is not compared.
struct ItemsCase {
    const char* name;
    ClipContent content;
    // A non-empty host asks for the clip to be treated as a link, but the content must still read
    // as one. "stale host" has a host and the text "not a link", and is written as stored.
    std::string web_host;
    // Text recognised in an image. It is the plain text of a clip that has none of its own;
    // without it, asking for plain text from an image is an error.
    std::string recognized;
    OutputMode mode;
    ClipContent expected;  // empty: the error below
    const char* error = nullptr;
};

class OutputItems : public testing::TestWithParam<ItemsCase> {};

// Checks the error by its message, since the same call can fail for different reasons, such as an
// empty clip or a clip without text.
TEST_P(OutputItems, WritesWhatThePickAsksFor) {
    const ItemsCase& c = GetParam();
    auto items = output_items(c.content, c.web_host, c.recognized, c.mode);
    if (c.error != nullptr) {
        ASSERT_FALSE(items);
        EXPECT_EQ(items.error().message(), c.error);
        return;
    }
    ASSERT_TRUE(items) << items.error().chain();
    EXPECT_EQ(*items, c.expected);
}

const ClipItem kLinkItem{{rep("public.html", "<a href=\"https://example.org/a\">Example</a>"),
                          rep("public.url", "https://example.org/a"), rep("public.url-name", "Example"),
                          rep("public.utf8-plain-text", "Example")}};

// Several items are joined only if all of them are text. "FIRST", an empty text and "THIRD" become
// one item "FIRST\nTHIRD". With a file between "one" and "two", the first item carries
// "one\n/srv/c\ntwo" and the file item follows it, so an application that takes files still gets
// one. A caption next to an image is not joined, and both items go out as stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputItems,
    testing::Values(
        // The link as text first, then the link and its title; the rest of the copy stays behind.
        ItemsCase{
            "link",
            {kLinkItem},
            "example.org",
            "",
            OutputMode::Paste,
            {ClipItem{{rep("public.utf8-plain-text", "https://example.org/a"),
                       rep("public.url", "https://example.org/a"), rep("public.url-name", "Example"), kRestored}}}},
        ItemsCase{
            "link copied",
            {kLinkItem},
            "example.org",
            "",
            OutputMode::Copy,
            {ClipItem{{rep("public.utf8-plain-text", "https://example.org/a"),
                       rep("public.url", "https://example.org/a"), rep("public.url-name", "Example"), kRestored}}}},
        ItemsCase{"link as plain text",
                  {kLinkItem},
                  "example.org",
                  "",
                  OutputMode::PastePlainText,
                  {ClipItem{{rep("public.utf8-plain-text", "https://example.org/a"), kRestored}}}},
        // A host that no longer reads as a link: written as stored.
        ItemsCase{"stale host",
                  {ClipItem{{rep("public.utf8-plain-text", "not a link")}}},
                  "example.org",
                  "",
                  OutputMode::Paste,
                  {ClipItem{{rep("public.utf8-plain-text", "not a link"), kRestored}}}},
        ItemsCase{"rich text as stored",
                  {ClipItem{{rep("public.rtf", "{\\rtf1 hi}"), rep("public.utf8-plain-text", "hi")}}},
                  "",
                  "",
                  OutputMode::Paste,
                  {ClipItem{{rep("public.rtf", "{\\rtf1 hi}"), rep("public.utf8-plain-text", "hi"), kRestored}}}},
        ItemsCase{"rich text as plain text",
                  {ClipItem{{rep("public.rtf", "{\\rtf1 hi}"), rep("public.utf8-plain-text", "hi")}}},
                  "",
                  "",
                  OutputMode::PastePlainText,
                  {ClipItem{{rep("public.utf8-plain-text", "hi"), kRestored}}}},
        ItemsCase{"image with recognised text",
                  {ClipItem{{rep("public.png", "\x89PNG")}}},
                  "",
                  "Total: 42",
                  OutputMode::PastePlainText,
                  {ClipItem{{rep("public.utf8-plain-text", "Total: 42"), kRestored}}}},
        ItemsCase{"image without text",
                  {ClipItem{{rep("public.png", "\x89PNG")}}},
                  "",
                  "",
                  OutputMode::PastePlainText,
                  {},
                  "No text is available. For an image, choose Recognize Text in the actions menu."},
        ItemsCase{"file paths, one per line",
                  {ClipItem{{rep("public.file-url", "file:///home/me/a%20b.txt")}},
                   ClipItem{{rep("public.file-url", "file:///srv/c")}}},
                  "",
                  "",
                  OutputMode::PastePlainText,
                  {ClipItem{{rep("public.utf8-plain-text", "/home/me/a b.txt\n/srv/c"), kRestored}}}},
        ItemsCase{"every file item marked",
                  {ClipItem{{rep("public.file-url", "file:///a")}}, ClipItem{{rep("public.file-url", "file:///b")}}},
                  "",
                  "",
                  OutputMode::Paste,
                  {ClipItem{{rep("public.file-url", "file:///a"), kRestored}},
                   ClipItem{{rep("public.file-url", "file:///b"), kRestored}}}},
        // One value per type on the clipboard: the texts of several items go out joined, as the card shows them.
        ItemsCase{"several text items pasted",
                  {ClipItem{{rep("public.html", "<b>FIRST</b>"), rep("public.utf8-plain-text", "FIRST")}},
                   ClipItem{{rep("public.utf8-plain-text", "SECOND")}},
                   ClipItem{{rep("public.rtf", "{\\rtf1 THIRD}"), rep("public.utf8-plain-text", "THIRD")}}},
                  "",
                  "",
                  OutputMode::Paste,
                  {ClipItem{{rep("public.utf8-plain-text", "FIRST\nSECOND\nTHIRD"), kRestored}}}},
        ItemsCase{"several text items copied, empty ones left out as on the card",
                  {ClipItem{{rep("public.utf8-plain-text", "FIRST")}}, ClipItem{{rep("public.utf8-plain-text", "")}},
                   ClipItem{{rep("public.utf8-plain-text", "THIRD")}}},
                  "",
                  "",
                  OutputMode::Copy,
                  {ClipItem{{rep("public.utf8-plain-text", "FIRST\nTHIRD"), kRestored}}}},
        ItemsCase{
            "text items with a file keep the file",
            {ClipItem{{rep("public.utf8-plain-text", "one")}}, ClipItem{{rep("public.file-url", "file:///srv/c")}},
             ClipItem{{rep("public.utf8-plain-text", "two")}}},
            "",
            "",
            OutputMode::Paste,
            {ClipItem{{rep("public.utf8-plain-text", "one\n/srv/c\ntwo"), kRestored}},
             ClipItem{{rep("public.file-url", "file:///srv/c"), kRestored}}}},
        ItemsCase{"one text item and an image as stored",
                  {ClipItem{{rep("public.utf8-plain-text", "caption")}}, ClipItem{{rep("public.png", "\x89PNG")}}},
                  "",
                  "",
                  OutputMode::Paste,
                  {ClipItem{{rep("public.utf8-plain-text", "caption"), kRestored}},
                   ClipItem{{rep("public.png", "\x89PNG"), kRestored}}}},
        ItemsCase{
            "several text items as plain text",
            {ClipItem{{rep("public.utf8-plain-text", "FIRST")}}, ClipItem{{rep("public.utf8-plain-text", "SECOND")}}},
            "",
            "",
            OutputMode::PastePlainText,
            {ClipItem{{rep("public.utf8-plain-text", "FIRST\nSECOND"), kRestored}}}},
        ItemsCase{"empty clip", {}, "", "", OutputMode::Paste, {}, "The clip is empty."}),
    [](const testing::TestParamInfo<ItemsCase>& param) {
        // Test names may hold only letters, digits and underscores, so everything else is
        // replaced: "file paths, one per line" becomes "file_paths__one_per_line". Two names that
        // differ only in punctuation would collide.
        std::string name = param.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Every test gets its own empty history and fresh fakes. Within one test the fakes keep their
// state from pick to pick, so loops over cases reset what they check.
class WriteSelectedClip : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can dereference db
    // without checking it.
    void SetUp() override {
        auto opened = store::open_history(dir.path());
        ASSERT_TRUE(opened) << opened.error().chain();
        db.emplace(std::move(*opened));
    }

    // Expects the clip to be stored as a new one, so a test must not save content that the history
    // would treat differently. Returns 0 after a failure so that the test goes on and reports its
    // own checks too.
    std::int64_t save(const ClipContent& content, std::int64_t time = 1'700'000'000'000) {
        auto saved = store::save_clip(*db, content, {"Editor", "org.example.editor"}, {}, time);
        EXPECT_TRUE(saved && saved->status == store::SaveStatus::Saved);
        return saved ? saved->id : 0;
    }

    // Runs write_selected_clip with the fixture's fixed target. The hide callback only counts its
    // calls, which lets tests prove that the panel was hidden once or not at all.
    Result<WriteOutcome> pick(std::optional<std::int64_t> id, OutputMode mode, bool copy_only = false) {
        WriteRequest request{id, mode, copy_only, target, [this] { ++hidden; }};
        OutputServices services{clipboard, windows, access, clock, kOwnPid};
        return write_selected_clip(*db, request, services);
    }

    // Shared by the panel window and the services, so that the panel is recognised as the
    // program's own window.
    static constexpr std::int64_t kOwnPid = 4242;
    // Declared before db so that it is destroyed after it: the connection closes while its folder
    // still exists.
    test::TempDir dir;
    std::optional<store::Connection> db;
    platform::fake::FakeClipboardWriter clipboard;
    platform::fake::FakeWindowSystem windows;
    platform::fake::FakePasteAccess access{true};
    // Stands still unless a test advances it, which is why a pending paste can be compared with
    // the exact start time.
    platform::fake::SteppedTime clock;
    AppWindow target{0x600001, 777, "Gedit", "gedit"};
    AppWindow panel{0x800001, kOwnPid, "quillstack", "quillstack"};
    int hidden = 0;
};

// Follows the successful path: the clip is written with the marker, the panel is hidden once, the
// target is activated and the keys are left to the pending paste. Nothing is typed at this stage.
TEST_F(WriteSelectedClip, PasteLeavesAPendingPasteAndBringsTheTargetBack) {
    std::int64_t id = save({ClipItem{{rep("public.utf8-plain-text", "hello")}}});
    windows.active = panel;
    auto outcome = pick(id, OutputMode::Paste);
    ASSERT_TRUE(outcome) << outcome.error().chain();
    ASSERT_EQ(clipboard.written.size(), 1u);
    EXPECT_EQ(clipboard.written[0], (ClipContent{ClipItem{{rep("public.utf8-plain-text", "hello"), kRestored}}}));
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(windows.activations, std::vector<AppWindow>{target});
    ASSERT_TRUE(outcome->pending);
    EXPECT_EQ(outcome->pending->target, target);
    // The count must be read after the write. Taken before it, the program's own write would look
    // like a copy made elsewhere, and the paste would be given up.
    EXPECT_EQ(outcome->pending->selection_serial, 101);  // the count after this write
    EXPECT_EQ(outcome->pending->since, clock.monotonic());
    // No status yet, because the outcome is known only once the pending paste is settled.
    EXPECT_FALSE(outcome->status);
}

// Four separate reasons not to paste lead to the same result: the clip is on the clipboard,
// nothing is pending and the hint tells the user to paste by hand.
TEST_F(WriteSelectedClip, NoAutomaticPasteShowsTheHint) {
    std::int64_t id = save({ClipItem{{rep("public.utf8-plain-text", "hello")}}});
    struct Case {
        const char* name;
        OutputMode mode;
        bool copy_only;
        bool may_post;
        bool target_closed;
    };
    for (Case c : {Case{"copy command", OutputMode::Copy, false, true, false},
                   Case{"copy-only preference", OutputMode::Paste, true, true, false},
                   Case{"no XTest", OutputMode::PastePlainText, false, false, false},
                   Case{"target gone", OutputMode::Paste, false, true, true}}) {
        SCOPED_TRACE(c.name);
        access.allowed = c.may_post;
        // The fakes live on from case to case, so a closed target or an activation left over from
        // one case would distort the next.
        windows.closed.clear();
        windows.activations.clear();
        if (c.target_closed) windows.closed.push_back(target);
        windows.active = target;
        auto outcome = pick(id, c.mode, c.copy_only);
        ASSERT_TRUE(outcome) << outcome.error().chain();
        EXPECT_FALSE(outcome->pending);
        ASSERT_TRUE(outcome->status);
        EXPECT_EQ(outcome->status->en, texts::kCopiedPressToPaste.en);
        // The target is in front already: nothing to activate.
        EXPECT_TRUE(windows.activations.empty());
    }
    // One write for each case: giving up the automatic paste must never cost the user the copy.
    EXPECT_EQ(clipboard.written.size(), 4u);
}

// Without a target window the result depends on whether the session sees all windows. If it does,
// no target really means nothing to paste into. If it does not, a Wayland window may be behind the
// panel, so the paste stays pending unless the desktop has refused consent.
TEST_F(WriteSelectedClip, AWindowTheSessionCannotSeeStillGetsThePaste) {
    std::int64_t id = save({ClipItem{{rep("public.utf8-plain-text", "hello")}}});
    struct Case {
        const char* name;
        bool sees_all;
        std::optional<platform::PasteConsent> consent;
        bool pending;
    };
    // GNOME and KDE through Xwayland: a Wayland window in front is no window to X11.
    for (Case c : {Case{"X11 session, nothing in front", true, std::nullopt, false},
                   Case{"Wayland window behind the panel", false, std::nullopt, true},
                   Case{"the desktop asks at this paste", false, platform::PasteConsent::NotAsked, true},
                   Case{"the desktop was refused", false, platform::PasteConsent::Refused, false}}) {
        SCOPED_TRACE(c.name);
        windows.sees_all = c.sees_all;
        // access.allowed stays true throughout, so in the last case the refused consent alone is
        // what prevents the paste.
        access.asked = c.consent;
        // Built here rather than through pick, which always passes the fixture's target.
        WriteRequest request{id, OutputMode::Paste, false, std::nullopt, [this] { ++hidden; }};
        OutputServices services{clipboard, windows, access, clock, kOwnPid};
        auto outcome = write_selected_clip(*db, request, services);
        ASSERT_TRUE(outcome) << outcome.error().chain();
        // Fatal, because the next check dereferences pending.
        ASSERT_EQ(outcome->pending.has_value(), c.pending);
        if (c.pending) {
            // Window 0 stands for a window that the session cannot name. run_auto_paste then waits
            // until no visible window is in front instead of looking for a particular one.
            EXPECT_EQ(outcome->pending->target.window, 0u);
        }
        EXPECT_EQ(outcome->status.has_value(), !c.pending);
    }
}

// The panel may be hidden only after a successful write, so that after a failure the user still
// has it in front and can pick again.
TEST_F(WriteSelectedClip, FailuresBeforeTheWriteKeepThePanel) {
    std::int64_t id = save({ClipItem{{rep("public.png", "\x89PNG")}}});
    struct Case {
        const char* name;
        std::optional<std::int64_t> clip;
        OutputMode mode;
        bool refuse;
        const char* message;
    };
    // Only one clip is saved, so id + 50 names a row that does not exist, just as if the clip had
    // been deleted while the panel was open. It gives the same message as having no selection.
    for (Case c : {Case{"nothing selected", std::nullopt, OutputMode::Paste, false, "Select a clip first."},
                   Case{"deleted meanwhile", id + 50, OutputMode::Paste, false, "Select a clip first."},
                   Case{"no text", id, OutputMode::PastePlainText, false,
                        "No text is available. For an image, choose Recognize Text in the actions menu."},
                   Case{"clipboard refused", id, OutputMode::Paste, true, "Couldn’t write to the clipboard."}}) {
        SCOPED_TRACE(c.name);
        clipboard.refuse = c.refuse;
        auto outcome = pick(c.clip, c.mode);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), c.message);
    }
    // Checked after the loop, so it covers all the cases together: none of them wrote anything or
    // hid the panel.
    EXPECT_TRUE(clipboard.written.empty());
    EXPECT_EQ(hidden, 0);
}

TEST_F(WriteSelectedClip, PlainTextOfAnImageIsItsRecognisedText) {
    std::int64_t id = save({ClipItem{{rep("public.png", "\x89PNG")}}});
    // Puts the text straight into the stored row, since save passes none. The pick then has to
    // read it from the history, which the pure conversion cases above cannot show.
    ASSERT_TRUE(db->exec("UPDATE clips SET ocr = 'Invoice 7' WHERE id = " + std::to_string(id)));
    auto outcome = pick(id, OutputMode::PastePlainText);
    ASSERT_TRUE(outcome) << outcome.error().chain();
    EXPECT_EQ(clipboard.written.back(),
              (ClipContent{ClipItem{{rep("public.utf8-plain-text", "Invoice 7"), kRestored}}}));
}

// Restoring compares the time of the newest clip with the moment the vanished owner took the
// clipboard. Only if the two lie close together is that clip taken to be what was lost.
TEST_F(WriteSelectedClip, AbandonedClipboardGetsTheNewestClipBack) {
    platform::fake::FakeUserDefaults defaults;
    // An empty history has nothing to restore.
    auto empty = restore_abandoned_clipboard(*db, clipboard, &defaults, 1'700'000'000'000);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, RestoreOutcome::NoClip);

    save({ClipItem{{rep("public.utf8-plain-text", "older")}}}, 1'700'000'000'000);
    // The newest clip, stamped 60,050 ms after the older one. The times in the cases below are
    // measured against this stamp.
    save({ClipItem{{rep("public.utf8-plain-text", "copied in the closed app")}}}, 1'700'000'060'050);

    struct Case {
        const char* name;
        // nullopt leaves the preference unset, which behaves like true: the first case restores
        // without any stored value.
        std::optional<bool> setting;
        std::int64_t owner_since;
        RestoreOutcome outcome;
    };
    // Against the stamp ending in 060'050, the first owner time is 50 ms earlier and the second
    // 1,450 ms later, and both restore. The third is 29,950 ms later, too far apart, so the newest
    // clip cannot be that owner's copy. The last repeats the first time with the preference off,
    // so only the preference stops it.
    for (Case c : {
             // The capture stamps a copy a little after its owner took the clipboard.
             Case{"the owner's copy", std::nullopt, 1'700'000'060'000, RestoreOutcome::Restored},
             Case{"recorded just before the owner took it", true, 1'700'000'061'500, RestoreOutcome::Restored},
             // The vanished copy was never recorded (a password, an ignored app): nothing older comes back.
             Case{"an unrecorded copy", true, 1'700'000'090'000, RestoreOutcome::NotRecorded},
             Case{"turned off", false, 1'700'000'060'000, RestoreOutcome::Off},
         }) {
        SCOPED_TRACE(c.name);
        // Cleared first, so that a case without a setting really runs with none and does not
        // inherit the one before it.
        defaults.values.clear();
        if (c.setting) defaults.values[std::string(kKeepClipboardKey)] = *c.setting;
        clipboard.written.clear();
        auto outcome = restore_abandoned_clipboard(*db, clipboard, &defaults, c.owner_since);
        // Being turned off or finding no matching clip is a normal outcome and not an error, so
        // every case must return a value.
        ASSERT_TRUE(outcome) << outcome.error().chain();
        EXPECT_EQ(*outcome, c.outcome);
        if (c.outcome == RestoreOutcome::Restored) {
            ASSERT_EQ(clipboard.written.size(), 1u);
            // Of the two saved clips only the newer one comes back, and it carries the marker like
            // any other clip written from the history.
            EXPECT_EQ(clipboard.written[0],
                      (ClipContent{ClipItem{{rep("public.utf8-plain-text", "copied in the closed app"), kRestored}}}));
        } else {
            EXPECT_TRUE(clipboard.written.empty());
        }
    }
}

}  // namespace
}  // namespace quill::output

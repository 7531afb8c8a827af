// The clip actions without a window: a view double in place of the panel, a history of its
// own and the dialogs answered by the test.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "language_guard.h"
#include "panel/clip_actions.h"
#include "platform/fake/fake_dialogs.h"
#include "store/database.h"
#include "store/records.h"
#include "store/save.h"
#include "store/spaces.h"
#include "support/temp_dir.h"

namespace quill::panel {
namespace {

Representation rep(std::string type, std::string_view data) { return {std::move(type), to_bytes(data)}; }

// The panel as the actions see it: what it was asked, and answers set by the test.
class RecordedView final : public ClipActionsView {
public:
    // The actions read this when they run, so a test can change `selected` after it has built its
    // ClipActions.
    std::optional<std::int64_t> selected_clip() const override { return selected; }
    std::vector<std::string> search_words() const override { return words; }
    // The message is recorded and the second text ignored. The answer is no until a test sets it,
    // so nothing is deleted by default.
    bool confirm(std::string_view message, std::string_view) override {
        asked.emplace_back(message);
        return confirm_answer;
    }
    // None stands for a cancelled dialog. The initial text is copied, because the view passed in
    // may not outlive the call.
    std::optional<std::string> ask_text(std::string_view message, std::string_view initial) override {
        asked.emplace_back(message);
        initial_text = initial;
        return text_answer;
    }
    void focus_panel() override { ++focused; }
    Result<> reload_keeping() override {
        ++reloads;
        return {};
    }
    void show_status(std::string_view text) override { statuses.emplace_back(text); }
    bool open_url(std::string_view url) override {
        urls.emplace_back(url);
        return url_opens;
    }
    Result<> show_files(std::span<const std::string> uris) override {
        // Replaces the earlier list, unlike urls and statuses, which grow. It is stored before the
        // failure below, so a test can see that an empty list was handed over.
        files.assign(uris.begin(), uris.end());
        // An empty list means that no file was left to show; the error lets a test check that the
        // action passes it on.
        if (uris.empty()) return fail(TextPair{"gone", "gone"});
        return {};
    }
    void close_panel() override { ++closed; }

    std::optional<std::int64_t> selected;
    std::vector<std::string> words;
    bool confirm_answer = false;
    std::optional<std::string> text_answer;
    bool url_opens = true;
    std::vector<std::string> asked;
    std::string initial_text;
    std::vector<std::string> statuses;
    std::vector<std::string> urls;
    std::vector<std::string> files;
    int focused = 0;
    int reloads = 0;
    int closed = 0;
};

class ClipActionsTest : public testing::Test {
protected:
    void SetUp() override {
        auto opened = store::open_history(dir.path());
        ASSERT_TRUE(opened) << opened.error().chain();
        history.emplace(std::move(*opened));
    }
    std::int64_t save(const ClipContent& content) {
        // Each clip is saved a second after the one before, so no two share a time.
        auto saved = store::save_clip(*history, content, {"Editor", "org.example.editor"}, {}, now += 1000);
        EXPECT_TRUE(saved && saved->status == store::SaveStatus::Saved);
        // The failure has been reported above; 0 merely lets the test run on.
        return saved ? saved->id : 0;
    }
    // A failed read and a clip that is not there both come back as none.
    std::optional<store::ClipRecord> record(std::int64_t id) {
        auto read = store::read_clip(*history, id);
        return read ? *read : std::nullopt;
    }

    // The expected messages are in English, so the language is held for the whole test.
    test::ScopedLanguage english{Language::English};
    test::TempDir dir;
    std::optional<store::Connection> history;
    platform::fake::FakeDialogs dialogs;
    RecordedView view;
    // Holds two ids. The receiver is kept but no test takes anything from it, so a third request
    // finds the channel full.
    std::pair<capture::RecognitionSender, Channel<std::int64_t>::Receiver> recognition =
        Channel<std::int64_t>::make(2);
    std::int64_t now = 1'700'000'000'000;
};

TEST_F(ClipActionsTest, EveryActionNeedsASelectedClip) {
    ClipActions actions(view, *history, dialogs, nullptr, recognition.first);
    // These actions have the same signature and can share a loop through member pointers; pin()
    // takes a space and is checked separately below.
    for (auto action : {&ClipActions::preview, &ClipActions::rename, &ClipActions::remove,
                         &ClipActions::recognize_text, &ClipActions::save_image, &ClipActions::open}) {
        auto done = (actions.*action)();
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), "Select a clip first.");
    }
    EXPECT_FALSE(actions.pin(1));
    // The refusal has to come before any dialog, question or reload.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(view.asked.empty());
    EXPECT_EQ(view.reloads, 0);
}

TEST_F(ClipActionsTest, NameDeleteAndPinAskFirstAndReloadAfter) {
    view.selected = save({ClipItem{{rep("public.utf8-plain-text", "two")}}});
    ClipActions actions(view, *history, dialogs, nullptr, recognition.first);
    // Cancelled, the name stays.
    ASSERT_TRUE(actions.rename());
    // text_answer is still none, which is a cancel: rename() reports success but neither writes
    // nor reloads.
    EXPECT_EQ(view.asked.back(), "Clip Name");
    EXPECT_EQ(view.reloads, 0);
    // The spaces around the name are trimmed before it is stored.
    view.text_answer = "  Greeting  ";
    ASSERT_TRUE(actions.rename());
    EXPECT_EQ(record(*view.selected)->title, "Greeting");
    EXPECT_EQ(view.reloads, 1);
    view.text_answer = "Other";
    ASSERT_TRUE(actions.rename());
    // The question started from the stored name, which shows that rename() reads the clip again
    // and offers its current title.
    EXPECT_EQ(view.initial_text, "Greeting");

    auto space = store::create_space(*history, "Recipes");
    ASSERT_TRUE(space);
    ASSERT_TRUE(actions.pin(*space));
    EXPECT_EQ(record(*view.selected)->space, *space);
    // None takes the clip out of its space.
    ASSERT_TRUE(actions.pin(std::nullopt));
    EXPECT_EQ(record(*view.selected)->space, std::nullopt);
    // Two renames that went through, one pin and one unpin; the cancelled rename is not counted.
    EXPECT_EQ(view.reloads, 4);

    // Only a confirmed delete deletes.
    ASSERT_TRUE(actions.remove());
    EXPECT_EQ(view.asked.back(), "Delete this clip?");
    // The question was answered no, so the action succeeds and the clip is still there.
    EXPECT_TRUE(record(*view.selected));
    view.confirm_answer = true;
    ASSERT_TRUE(actions.remove());
    EXPECT_FALSE(record(*view.selected));
    // One more than before, for the confirmed delete; the refused one caused no reload.
    EXPECT_EQ(view.reloads, 5);
    // The clip has gone: nothing to preview.
    auto previewed = actions.preview();
    ASSERT_FALSE(previewed);
    EXPECT_EQ(previewed.error().message(), "This clip has already been deleted.");
}

TEST_F(ClipActionsTest, ThePreviewShowsTheTextWithTheSearchedWords) {
    view.selected = save({ClipItem{{rep("public.utf8-plain-text", "apple pie")}}});
    view.words = {"pie"};
    ClipActions actions(view, *history, dialogs, nullptr, recognition.first);
    ASSERT_TRUE(actions.preview());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const auto* preview = std::get_if<platform::Preview>(&dialogs.shown[0]);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->title, "Clip Preview");
    EXPECT_EQ(preview->text, "apple pie");
    // A start and an end past the last character: "apple " takes places 0 to 5, so "pie" runs from
    // 6 up to 9.
    EXPECT_EQ(preview->marked, (std::vector<std::pair<std::size_t, std::size_t>>{{6, 9}}));
    EXPECT_FALSE(preview->image);
    EXPECT_EQ(view.focused, 1);
}

TEST_F(ClipActionsTest, RecognitionIsAskedUntilItIsBusy) {
    view.selected = save({ClipItem{{rep("public.utf8-plain-text", "x")}}});
    ClipActions actions(view, *history, dialogs, nullptr, recognition.first);
    ASSERT_TRUE(actions.recognize_text());
    ASSERT_TRUE(actions.recognize_text());
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"Recognizing text…", "Recognizing text…"}));
    // The two ids still in the channel fill it. The call has to fail at once; waiting for room
    // would hang the test, since nothing here receives.
    auto busy = actions.recognize_text();
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().message(), "Text recognition is busy. Try again.");
}

TEST_F(ClipActionsTest, SaveImageWritesThePictureAsStored) {
    // A PNG signature followed by three arbitrary bytes, so no real picture: getting the same
    // bytes back shows that they were copied and not decoded and encoded again.
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3};
    view.selected = save({ClipItem{{Representation{"public.png", png}}}});
    ClipActions actions(view, *history, dialogs, nullptr, recognition.first);
    auto path = dir / "saved.png";
    // The answer has to be set before the action, which opens the file chooser and uses the result
    // within the same call.
    dialogs.set_next_save_file(path);
    ASSERT_TRUE(actions.save_image());
    // The panel takes the focus back from the file chooser.
    EXPECT_EQ(view.focused, 1);
    const auto* choice = std::get_if<platform::SaveFileChoice>(&dialogs.shown.back());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->suggested_name, "Quillstack.png");
    EXPECT_EQ(choice->filters, (std::vector<std::string>{"PNG image (*.png)", "JPG image (*.jpg)"}));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), png);
    // The name used while writing must be gone once the file is complete.
    EXPECT_FALSE(std::filesystem::exists(dir / "saved.png.partial"));
    // Converting needs the picture codec; without one nothing is written.
    dialogs.set_next_save_file(dir / "saved.jpg");
    // The .jpg ending asks for a conversion of the stored PNG, and the ClipActions here was built
    // with a null codec.
    auto refused = actions.save_image();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Couldn’t write the file.");
    EXPECT_FALSE(std::filesystem::exists(dir / "saved.jpg"));
    // A relative path is refused; a text clip has no picture.
    dialogs.set_next_save_file(std::filesystem::path("relative.png"));
    EXPECT_FALSE(actions.save_image());
    view.selected = save({ClipItem{{rep("public.utf8-plain-text", "words")}}});
    auto none = actions.save_image();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "Select an image.");
}

TEST_F(ClipActionsTest, OpenHandsLinksAndFilesOnAndClosesThePanel) {
    view.selected = save({ClipItem{{rep("public.url", "https://example.org/page")}}});
    ClipActions actions(view, *history, dialogs, nullptr, recognition.first);
    ASSERT_TRUE(actions.open());
    EXPECT_EQ(view.urls, std::vector<std::string>{"https://example.org/page"});
    EXPECT_EQ(view.closed, 1);
    view.url_opens = false;
    // The browser did not take the link, so the panel is not closed and the count stays at 1.
    auto refused = actions.open();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Couldn’t open the link in your browser.");
    EXPECT_EQ(view.closed, 1);

    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before open() looks for it.
    std::ofstream(dir / "here.txt") << "x";
    view.selected = save({ClipItem{{rep("public.file-url", "file://" + (dir / "here.txt").string())}},
                          ClipItem{{rep("public.file-url", "file:///nonexistent/quillstack-test")}}});
    ASSERT_TRUE(actions.open());
    // The missing file is dropped from the list and the existing one is still opened, which is
    // enough to close the panel.
    EXPECT_EQ(view.files, std::vector<std::string>{"file://" + (dir / "here.txt").string()});
    EXPECT_EQ(view.closed, 2);
    // Every file gone: the view says so, and the panel stays.
    view.selected = save({ClipItem{{rep("public.file-url", "file:///nonexistent/quillstack-test-2")}}});
    EXPECT_FALSE(actions.open());
    // The view was called with no files at all and its error came back through open(), before the
    // panel could be closed.
    EXPECT_TRUE(view.files.empty());
    EXPECT_EQ(view.closed, 2);
    // A plain text clip has nothing to open.
    view.selected = save({ClipItem{{rep("public.utf8-plain-text", "words")}}});
    // Having nothing to open is no error: the call succeeds and the panel stays.
    ASSERT_TRUE(actions.open());
    EXPECT_EQ(view.closed, 2);
}

}  // namespace
}  // namespace quill::panel

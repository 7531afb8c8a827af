// The import workflow driven through its seams: dialogs answered from a script, the passes'
// window replaced by one that runs the work on its own thread and can press Stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "imports/pasty_fixture.h"
#include "imports/qt/import_workflow.h"
#include "imports/texts.h"
#include "platform/fake/fake_dialogs.h"
#include "store/database.h"
#include "store/listing.h"
#include "store/preferences.h"
#include "store/save.h"
#include "store/state.h"
#include "platform/fake/stepped_time.h"
#include "support/temp_dir.h"

namespace quill::imports::qt {
namespace {

using test::PastyFolder;

// Records each pass and runs its work to the end before run() returns, so tests can read the
// fields afterwards without locking. A stopped pass still returns success: the stop reaches the
// work only through progress.stop.
class FakePassWindow final : public PassWindow {
public:
    Result<> run(TextPair title, std::uint64_t total, imports::Progress& progress,
                 std::function<void()> work) override {
        titles.emplace_back(title.en);
        totals.push_back(total);
        current = &progress;
        // The title was added just above, so the size is this pass's number, counted from 1. The
        // default 0 therefore never matches. The flag is set before the thread starts, so the work
        // sees it from its first step.
        if (stop_at_start == titles.size()) progress.stop = true;
        // The work runs on another thread than the caller's, but the join makes the passes
        // strictly sequential.
        std::jthread worker([&] { work(); });
        worker.join();
        // The progress object belongs to the caller and may not outlive the call, so the pointer
        // is dropped with the pass.
        current = nullptr;
        return {};
    }

    // The passes that check or import: each copy of the history is a pass of no items first.
    std::vector<std::string> work_passes() const {
        // Titles and totals are appended together in run(), so one index fits both. Totals of 0,
        // 13, 13 give the last two titles.
        std::vector<std::string> out;
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (totals[i] != 0) out.push_back(titles[i]);
        return out;
    }

    std::vector<std::string> titles;
    std::vector<std::uint64_t> totals;
    // Stop is pressed as this pass (1 the copy, 2 the check, 3 the run) begins.
    std::size_t stop_at_start = 0;
    // Set only while a pass runs and null between passes; the thumbnailer in Workflow tests it
    // before pressing Stop.
    imports::Progress* current = nullptr;
};

// Gives a distinct name of 36 characters for each number: 1 becomes
// 00000001-0000-4000-8000-000000000000. With its terminator it fits the buffer of 40.
std::string core_uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-000000000000", n);
    return text;
}

// Holds a real history in a temporary folder and the fakes that the workflow is driven through. A
// test adjusts `parts`, queues the answers in the order the dialogs will appear, runs the import,
// then checks the dialogs shown, the passes and the stored clips. The workflow is given the
// history's folder, not the connection held here, so that connection sees what the import has
// committed.
class Workflow : public ::testing::Test {
protected:
    Workflow() {
        // A fixed time, from which the ages of the test items are derived.
        clock.set_now_ms(1'700'000'000'000);
        // `parts` keeps pointers to members of this fixture, so a PastyImport made from it must
        // not outlive the test.
        parts.dialogs = &dialogs;
        parts.window = &window;
        parts.clock = &clock;
        // Only the path is set; the home folder is not created here. A test that wants a default
        // history makes one, for instance with make_default().
        parts.home = dir / "home";
        parts.history_folder = dir / "data";
        // Makes no picture, but counts the requests and can press Stop in the middle of a pass.
        // The count is raised before the comparison, so a stop_at_thumbnail of 0 never matches.
        parts.thumbnailer = [this](const std::filesystem::path&) -> std::optional<Bytes> {
            ++thumbnails;
            if (stop_at_thumbnail == thumbnails && window.current) window.current->stop = true;
            return std::nullopt;
        };
        auto opened = store::open_history(parts.history_folder);
        EXPECT_TRUE(opened);
        history.emplace(std::move(*opened));
    }

    // Needs parts.home to be set and not empty; otherwise there is no default folder and the
    // optional has nothing to dereference.
    std::filesystem::path default_folder() const { return *default_pasty_folder(parts.home); }

    // Twelve text items, four of them in a space, and one picture; an hour old.
    void fill(PastyFolder& pasty) {
        // The columns hold seconds counted from Core Data's own epoch. The clock gives
        // 1,700,000,000 Unix seconds; an hour less is 1,699,996,400, and subtracting the epoch
        // moves that to Core Data's scale.
        double now = clock.now_ms() / 1000.0 - 3600 - imports::kCoreDataEpoch;
        auto recipes = pasty.add_space("A", "Recipes", 1);
        // Each clip is one second older than the one before. i % 4 == 0 holds for 0, 4 and 8, so
        // those three carry the space's key and the other nine have none.
        for (int i = 0; i < 12; ++i)
            pasty.add_text_item("clip " + std::to_string(i),
                                {.created = now - i, .space = i % 4 == 0 ? std::optional(recipes) : std::nullopt});
        // Has the same time as clip 0 but is inserted last, so it has the higher key. It brings
        // the history to the 13 items that the tests expect.
        auto picture = pasty.add_item({.created = now});
        // The bytes are 5000 sevens and no real PNG; the fixture's thumbnailer takes only a path
        // and never looks inside. Being external, the data also makes the import read a file
        // beside the database.
        pasty.add_content(picture, "public.png", pasty.add_external(core_uuid(1), Bytes(5000, 7)));
        // Ends the fixture's connection before the import opens the database. Nothing can be added
        // through `pasty` after this call.
        pasty.close();
    }

    // The PastyFolder object is gone when this returns, but its files stay until the temporary
    // folder is removed.
    void make_default() {
        PastyFolder pasty(default_folder());
        fill(pasty);
    }

    // A failed query gives -1, which keeps it apart from an empty history's 0.
    std::int64_t clips() { return history->query_int("SELECT count(*) FROM clips").value_or(-1); }

    void set_clip_limit(std::uint64_t limit) {
        // The stored preferences are loaded first, so saving changes the limit and leaves the
        // other settings as they were.
        auto preferences = store::load_preferences(*history);
        ASSERT_TRUE(preferences);
        preferences->clip_limit = limit;
        auto transaction = store::save_settings(*history, *preferences, std::nullopt, clock);
        ASSERT_TRUE(transaction);
        // save_settings returns a transaction that is still open; the new limit counts only once
        // it is committed. The assertions in this helper end the helper, not the calling test.
        ASSERT_TRUE(transaction->commit());
    }

    // Every call makes a new PastyImport, so nothing an earlier object remembered carries over.
    Result<> import(bool choose_folder = false) { return PastyImport(parts).run(parts.history_folder, choose_folder); }

    std::vector<platform::FolderChoice> choosers() const {
        std::vector<platform::FolderChoice> out;
        // `shown` mixes the kinds of dialog in one list; only the folder choosers are picked out,
        // in the order they appeared.
        for (const auto& shown : dialogs.shown)
            if (auto* choice = std::get_if<platform::FolderChoice>(&shown)) out.push_back(*choice);
        return out;
    }

    // Declared first and so destroyed last, after `history` has closed its database inside it.
    test::TempDir dir;
    platform::fake::SteppedTime clock;
    platform::fake::FakeDialogs dialogs;
    FakePassWindow window;
    ImportParts parts;
    // Optional because it can be opened only in the constructor's body, once the folder is known.
    std::optional<store::Connection> history;
    // Counts over all passes of a test and is not reset between the check and the run.
    int thumbnails = 0;
    int stop_at_thumbnail = 0;
};

TEST_F(Workflow, TheDefaultFolderGoesStraightToTheCheckAndTheImport) {
    make_default();
    // An answer is the index of a button in the alert's list, so 0 is Import here and 1 would be
    // Cancel.
    dialogs.set_next_answer(0);  // Import
    dialogs.set_next_answer(0);  // OK
    ASSERT_TRUE(import());
    EXPECT_TRUE(choosers().empty());
    EXPECT_EQ(window.titles, (std::vector<std::string>{"Import from Pasty", "Checking Limits", "Import from Pasty"}));
    // The 13 are the twelve texts and the picture that fill() adds.
    EXPECT_EQ(window.totals, (std::vector<std::uint64_t>{0, 13, 13})) << "the copy, the check, the run";
    auto alerts = dialogs.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "Import Pasty history?");
    EXPECT_EQ(alerts[0].informative,
              "Clips found: 13. Spaces: 1.\nNew clips: 13. Duplicates: 0.\n\nYour current limits are sufficient.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Import", "Cancel"}));
    EXPECT_EQ(alerts[1].message, "Import Complete");
    EXPECT_EQ(alerts[1].informative,
              "Added: 13. Duplicates: 0.\nSkipped by history limits: 0. By privacy rules: 0.\n"
              "Unsupported or damaged: 0.");
    EXPECT_EQ(alerts[1].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(clips(), 13);
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(Workflow, WithoutAPastyFolderTheChooserAsks) {
    // No folder is queued for the chooser, and the import still succeeds: ending without a choice
    // is not an error.
    EXPECT_TRUE(import());
    auto shown = choosers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Import Pasty History");
    EXPECT_EQ(shown[0].message,
              "No Pasty history was found in the default folder. Choose the folder containing "
              "Pasta.sqlite. If it is already open, click Choose Folder.");
    EXPECT_EQ(shown[0].prompt, "Choose Folder");
    EXPECT_EQ(shown[0].start_folder, std::nullopt) << "the default folder is not there";
    EXPECT_FALSE(shown[0].extra_button) << "there are no privacy settings to open here";
    EXPECT_TRUE(window.work_passes().empty());
}

TEST_F(Workflow, WithoutAHomeFolderThereIsNoDefaultFolder) {
    // With no default folder to speak of, the message drops its first sentence about nothing being
    // found there.
    parts.home = std::nullopt;
    EXPECT_TRUE(import());
    ASSERT_EQ(choosers().size(), 1u);
    EXPECT_EQ(choosers()[0].message,
              "Choose the folder containing Pasta.sqlite. If it is already open, click Choose Folder.");
}

TEST_F(Workflow, ADefaultFolderWithoutADatabaseSaysSoAndStartsThere) {
    // The message is the same as when the folder is missing, but a folder that exists also becomes
    // the chooser's starting point.
    std::filesystem::create_directories(default_folder());
    EXPECT_TRUE(import());
    auto shown = choosers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message,
              "No Pasty history was found in the default folder. Choose the folder containing "
              "Pasta.sqlite. If it is already open, click Choose Folder.");
    EXPECT_EQ(shown[0].start_folder, default_folder());
}

TEST_F(Workflow, ChoosingAFolderSkipsTheDefaultOne) {
    // The default history has 13 clips and the chosen one has 1, so the final count shows which of
    // them was read.
    make_default();
    PastyFolder other(dir / "Backup");
    other.add_text_item("only one", {.created = clock.now_ms() / 1000.0 - 60 - imports::kCoreDataEpoch});
    other.close();
    dialogs.set_next_folder(other.path());
    dialogs.set_next_answer(0);
    dialogs.set_next_answer(0);
    ASSERT_TRUE(import(true));
    ASSERT_EQ(choosers().size(), 1u);
    // No starting point is given even though the default folder exists, because the user asked to
    // choose.
    EXPECT_EQ(choosers()[0].start_folder, std::nullopt);
    EXPECT_EQ(clips(), 1);
}

TEST_F(Workflow, AFolderThatCannotBeOpenedSaysWhyAndTheChooserComesBack) {
    std::filesystem::create_directories(dir / "empty");
    PastyFolder good(dir / "good");
    fill(good);
    // Folders and answers are used up in turn: the empty folder fails, OK closes the alert, the
    // chooser returns, the good folder is checked, and Cancel ends at the question.
    dialogs.set_next_folder(dir / "empty");
    dialogs.set_next_answer(0);  // OK
    dialogs.set_next_folder(good.path());
    dialogs.set_next_answer(1);  // Cancel at the question
    ASSERT_TRUE(import(true));
    auto alerts = dialogs.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "Couldn’t Open This Folder");
    EXPECT_EQ(alerts[0].informative,
              "Couldn’t open Pasta.sqlite for reading.\nChoose the folder containing "
              "Pasta.sqlite. If it is already open, click Choose Folder.");
    EXPECT_EQ(choosers().size(), 2u);
    EXPECT_EQ(clips(), 0) << "cancelled at the question";
    // The one pass is the good folder's check: the empty folder never got that far, and Cancel
    // came before the run.
    EXPECT_EQ(window.work_passes().size(), 1u);
}

// The files' own permissions are all that can stand in the way here.
Result<imports::Reader> refuse_to_read(const std::filesystem::path&, const std::filesystem::path&,
                                       const std::atomic<bool>*) {
    // The outer error carries EACCES as its code, besides the cause that names the file. The plain
    // error in AnyOtherFailureOfTheDefaultFolderIsSaid has no such code and leads to a different
    // message.
    return fail(Error(imports::texts::kCannotOpenFile, Error::os(EACCES, "Pasta.sqlite"), EACCES));
}

TEST_F(Workflow, AFolderThatMayNotBeReadOffersAnother) {
    PastyFolder good(dir / "good");
    fill(good);
    std::filesystem::create_directories(dir / "locked");
    // The folder on disk is ordinary and the refusal comes from this replacement. Real permission
    // bits would not stop a test that runs as root.
    parts.open = [&](const std::filesystem::path& folder, const std::filesystem::path& scratch,
                     const std::atomic<bool>* stop) {
        return folder == dir / "locked" ? refuse_to_read(folder, scratch, stop)
                                        : imports::Reader::open(folder, scratch, stop);
    };
    // The same folder is chosen twice, so the alert must appear twice: button 0 leads back to the
    // chooser and button 1 ends the import.
    dialogs.set_next_folder(dir / "locked");
    dialogs.set_next_answer(0);  // Choose Another Folder…
    dialogs.set_next_folder(dir / "locked");
    dialogs.set_next_answer(1);  // Cancel
    ASSERT_TRUE(import(true));
    auto alerts = dialogs.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "Can’t Read This Folder");
    EXPECT_EQ(alerts[0].informative,
              "Your user may not read this folder or Pasta.sqlite in it. Allow reading in the folder’s permissions in "
              "the file manager, or choose a copy of the folder.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Choose Another Folder…", "Cancel"}));
    EXPECT_EQ(choosers().size(), 2u);
    EXPECT_TRUE(window.work_passes().empty());
}

TEST_F(Workflow, AnUnreadableDefaultFolderStartsTheChooserThere) {
    // The default folder is never created in this test, yet the chooser starts there: the refusal
    // alone decides it, unlike a folder that is merely missing.
    parts.open = refuse_to_read;
    ASSERT_TRUE(import());
    ASSERT_EQ(choosers().size(), 1u);
    EXPECT_EQ(choosers()[0].message,
              "Quillstack may not read the Pasty history in the usual folder. Choose the Pasty "
              "folder, or a copy of it that you may read.");
    EXPECT_EQ(choosers()[0].start_folder, default_folder());
}

TEST_F(Workflow, AnyOtherFailureOfTheDefaultFolderIsSaid) {
    make_default();
    // The error's own text becomes the first sentence of the chooser's message, followed by the
    // usual request.
    parts.open = [](const std::filesystem::path&, const std::filesystem::path&,
                    const std::atomic<bool>*) -> Result<imports::Reader> {
        return fail(imports::texts::kUnrecognizedFormat);
    };
    ASSERT_TRUE(import());
    ASSERT_EQ(choosers().size(), 1u);
    EXPECT_EQ(choosers()[0].message,
              "Unrecognized Pasty database format. Choose the folder containing Pasta.sqlite. "
              "If it is already open, click Choose Folder.");
    EXPECT_EQ(choosers()[0].start_folder, default_folder());
}

TEST_F(Workflow, AnEmptyPastyHistorySaysSo) {
    // The tables exist but hold no rows, so the history opens normally and only then proves empty.
    // That is why the answer is an alert and neither a chooser nor a check.
    PastyFolder empty(default_folder());
    empty.close();
    ASSERT_TRUE(import());
    auto alerts = dialogs.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Pasty History Is Empty");
    EXPECT_EQ(alerts[0].informative, "Clips found: 0.");
    EXPECT_TRUE(window.work_passes().empty());
}

TEST_F(Workflow, StoppingTheCheckEndsWithoutAWord) {
    make_default();
    // Pass 1 is the copy, so 2 stops the check as it begins. The pass still counts as one work
    // pass, but the question that would follow is never shown.
    window.stop_at_start = 2;
    ASSERT_TRUE(import());
    EXPECT_EQ(window.work_passes().size(), 1u);
    EXPECT_TRUE(dialogs.alerts().empty());
    EXPECT_EQ(clips(), 0);
}

TEST_F(Workflow, StoppingTheImportTellsWhatCameOver) {
    make_default();
    // The picture is the newest item; stopping while its thumbnail is made in the run leaves the rest.
    stop_at_thumbnail = 2;
    dialogs.set_next_answer(0);
    dialogs.set_next_answer(0);
    ASSERT_TRUE(import());
    auto alerts = dialogs.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].message, "Import Stopped");
    // Fewer than 13 is all that is required; how many clips were in before the stop is left open.
    EXPECT_LT(clips(), 13);
}

TEST_F(Workflow, LimitsTooSmallAreRaisedOnRequest) {
    make_default();
    set_clip_limit(5);
    // Agreeing does two things: the limit is raised and the import runs. The test therefore checks
    // both the stored limit and the number of clips.
    dialogs.set_next_answer(0);  // Increase and Import
    dialogs.set_next_answer(0);
    ASSERT_TRUE(import());
    auto alerts = dialogs.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "Increase history limits?");
    EXPECT_EQ(alerts[0].buttons,
              (std::vector<std::string>{"Increase and Import", "Import Within Current Limits", "Cancel"}));
    // Only the end of the text is compared. The recommended 20 leaves room above the 13 clips to
    // be added.
    EXPECT_TRUE(alerts[0].informative.ends_with("\n\nRecommended limits for all new clips:\nClip count: 5 → 20"))
        << alerts[0].informative;
    EXPECT_EQ(store::load_preferences(*history)->clip_limit, 20u);
    EXPECT_EQ(clips(), 13);
}

TEST_F(Workflow, ImportingWithinTheLimitsSkipsWhatDoesNotFit) {
    make_default();
    set_clip_limit(5);
    // Button 1 keeps the limit at 5, so 5 clips are added and the other 8 of the 13 are reported
    // as skipped.
    dialogs.set_next_answer(1);  // Import Within Current Limits
    dialogs.set_next_answer(0);
    ASSERT_TRUE(import());
    EXPECT_EQ(store::load_preferences(*history)->clip_limit, 5u);
    EXPECT_EQ(clips(), 5);
    EXPECT_EQ(dialogs.alerts()[1].informative,
              "Added: 5. Duplicates: 0.\nSkipped by history limits: 8. By privacy "
              "rules: 0.\nUnsupported or damaged: 0.");
}

TEST_F(Workflow, AnUnlimitedCountAsksForNoCount) {
    make_default();
    // A limit of 0 stands for no limit. Read as a number it would be too small for any clip and
    // bring up the question about increasing the limits.
    set_clip_limit(0);
    dialogs.set_next_answer(0);
    dialogs.set_next_answer(0);
    ASSERT_TRUE(import());
    EXPECT_EQ(dialogs.alerts()[0].message, "Import Pasty history?");
}

TEST_F(Workflow, AQuestionThatNoLongerHoldsIsAskedAgain) {
    make_default();
    int questions = 0;
    // Runs while a dialog is on show, between the check's count and the user's answer, which is
    // when another program could copy something.
    dialogs.while_open = [&] {
        // The first time the question is on show, the same text is copied in the meantime.
        if (questions++ != 0) return;
        ClipContent copied{ClipItem{{{"public.utf8-plain-text", to_bytes("clip 3")}}}};
        // A connection of its own, so the workflow meets the new clip as a change made from
        // outside.
        auto other = store::open_history(parts.history_folder);
        ASSERT_TRUE(other && store::save_clip(*other, copied, {"Terminal", ""}, {}, clock.now_ms()));
    };
    // This answer is spent on a question that no longer holds and imports nothing, hence three
    // answers for one import.
    dialogs.set_next_answer(0);  // Import, asked again
    dialogs.set_next_answer(0);  // Import
    dialogs.set_next_answer(0);  // OK
    ASSERT_TRUE(import());
    auto alerts = dialogs.alerts();
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_NE(alerts[0].informative.find("New clips: 13. Duplicates: 0."), std::string::npos);
    EXPECT_NE(alerts[1].informative.find("New clips: 12. Duplicates: 1."), std::string::npos);
    // 12 clips are imported and the one saved meanwhile was there already.
    EXPECT_EQ(clips(), 13);
}

TEST_F(Workflow, TheOfferIsMadeOnceInAHistorysLife) {
    make_default();
    dialogs.set_next_answer(1);  // Skip
    ASSERT_TRUE(PastyImport(parts).offer());
    auto alerts = dialogs.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Import your Pasty history?");
    EXPECT_EQ(alerts[0].informative,
              "A Pasty history is in your home folder. Quillstack will show the number of clips and spaces and any "
              "limits to increase before importing. You can also import later in History settings.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Review Import", "Skip"}));
    EXPECT_EQ(alerts[0].cancel_button, 1);

    // A new object remembers nothing, so the silence comes from what the first offer left in the
    // history. Skip counts as having been asked.
    ASSERT_TRUE(PastyImport(parts).offer()) << "a later launch";
    EXPECT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(clips(), 0);
}

TEST_F(Workflow, TheOfferReviewsTheImport) {
    make_default();
    dialogs.set_next_answer(0);  // Review Import
    dialogs.set_next_answer(0);  // Import
    dialogs.set_next_answer(0);  // OK
    // One object is kept for both offers, because the second half of the test is about what the
    // object or process itself remembers.
    PastyImport workflow(parts);
    ASSERT_TRUE(workflow.offer());
    EXPECT_EQ(clips(), 13);
    // Even were the offer there again, one process makes it once.
    ASSERT_TRUE(history->exec("INSERT INTO pasty_import_offer (id) VALUES (1)"));
    ASSERT_TRUE(workflow.offer());
    EXPECT_EQ(dialogs.alerts().size(), 3u);
}

TEST_F(Workflow, WithoutPastyTheOfferIsSpentSilently) {
    PastyImport workflow(parts);
    ASSERT_TRUE(workflow.offer());
    EXPECT_TRUE(dialogs.shown.empty());
    // There are two levels to check: whether the query worked, and whether an offer was still
    // there to take. It was not, because offer() used it up without showing anything.
    auto left = store::consume_import_offer(*history);
    ASSERT_TRUE(left);
    EXPECT_FALSE(*left);
}

TEST_F(Workflow, TheOfferNamesAnotherManagersHistoryFoundAtItsPlace) {
    // copy() creates the copyq folder itself but not its parents.
    std::filesystem::create_directories(dir / "home" / ".config");
    std::filesystem::copy(std::filesystem::path(QUILLSTACK_IMPORT_FIXTURES) / "copyq",
                          dir / "home" / ".config" / "copyq");
    dialogs.set_next_answer(0);  // Review Import
    dialogs.set_next_answer(0);  // Import
    dialogs.set_next_answer(0);  // OK
    ASSERT_TRUE(PastyImport(parts).offer());
    auto alerts = dialogs.alerts();
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0].message, "Import your CopyQ history?");
    EXPECT_EQ(alerts[0].informative,
              "A CopyQ history with 10 clips is in your home folder. Quillstack will show the number of clips and "
              "spaces and any limits to increase before importing. You can also import later in History settings.");
    EXPECT_EQ(alerts[1].message, "Import CopyQ history?");
    EXPECT_TRUE(choosers().empty()) << "the history at its place is the one offered";
    // The offer speaks of 10 clips and 9 are stored in the end, so the two numbers are not
    // interchangeable.
    EXPECT_EQ(clips(), 9);
    ASSERT_TRUE(PastyImport(parts).offer()) << "a later launch";
    EXPECT_EQ(dialogs.alerts().size(), 3u) << "offered once";
}

TEST_F(Workflow, TheOfferCountsCopyqsItemsWithoutCopyingItsTabs) {
    std::filesystem::create_directories(dir / "home" / ".config");
    std::filesystem::copy(std::filesystem::path(QUILLSTACK_IMPORT_FIXTURES) / "copyq",
                          dir / "home" / ".config" / "copyq");
    int opened = 0;
    // Counts the calls and passes them on unchanged, so the workflow behaves as usual while being
    // watched.
    parts.open_history = [&](imports::Manager manager, const std::filesystem::path& folder,
                             const std::filesystem::path& scratch, std::int64_t now, const std::atomic<bool>* stop) {
        ++opened;
        return imports::open_history(manager, folder, scratch, now, stop);
    };
    dialogs.set_next_answer(1);  // Skip
    ASSERT_TRUE(PastyImport(parts).offer());
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_NE(dialogs.alerts()[0].informative.find("with 10 clips"), std::string::npos);
    // The offer still named 10 clips, so its count is taken without going through open_history.
    EXPECT_EQ(opened, 0) << "no private copy of the tab files until the user asks for the import";
}

TEST_F(Workflow, EachManagersImportStartsTheChooserAtItsPlace) {
    // The folder has no history.xml. It serves only as the chooser's starting point, and nothing
    // is opened before the user chooses.
    std::filesystem::create_directories(dir / "home" / ".local" / "share" / "gpaste");
    dialogs.set_next_folder(std::nullopt);  // Cancel
    ASSERT_TRUE(PastyImport(parts).import_from(parts.history_folder, "gpaste"));
    ASSERT_EQ(choosers().size(), 1u);
    EXPECT_EQ(choosers()[0].title, "Import GPaste History");
    EXPECT_EQ(choosers()[0].message,
              "Choose the folder containing history.xml. If it is already open, click Choose Folder.");
    EXPECT_EQ(choosers()[0].start_folder, dir / "home" / ".local" / "share" / "gpaste");
    EXPECT_TRUE(window.titles.empty());
}

TEST_F(Workflow, StoppingTheCopyEndsWithoutAWordAndLeavesNoCopy) {
    std::filesystem::create_directories(dir / "home" / ".config");
    std::filesystem::copy(std::filesystem::path(QUILLSTACK_IMPORT_FIXTURES) / "copyq",
                          dir / "home" / ".config" / "copyq");
    dialogs.set_next_folder(dir / "home" / ".config" / "copyq");
    // Stops the first pass, the copy, before the history has been opened.
    window.stop_at_start = 1;
    ASSERT_TRUE(PastyImport(parts).import_from(parts.history_folder, "copyq"));
    EXPECT_EQ(window.titles, std::vector<std::string>{"Import from CopyQ"}) << "the copy's pass only";
    EXPECT_TRUE(dialogs.alerts().empty());
    EXPECT_EQ(choosers().size(), 1u) << "not asked again";
    EXPECT_EQ(clips(), 0);
    // The private copies lie in the history's own folder under this prefix, also for managers
    // other than Pasty; a stopped copy must leave none behind.
    for (const auto& entry : std::filesystem::directory_iterator(parts.history_folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with("pasty-import-")) << entry.path();
}

TEST(DefaultPastyFolder, LiesInPastysContainerUnderTheHomeFolder) {
    // Only the path is worked out, so /home/me need not exist. An empty home path is treated like
    // a missing one; otherwise the result would be a path relative to the working directory.
    EXPECT_EQ(default_pasty_folder(std::filesystem::path("/home/me")),
              std::filesystem::path("/home/me/Library/Containers/com.heavylightapps.pasty/Data/Library/"
                                    "Application Support/Pasty"));
    EXPECT_EQ(default_pasty_folder(std::nullopt), std::nullopt);
    EXPECT_EQ(default_pasty_folder(std::filesystem::path()), std::nullopt);
}

}  // namespace
}  // namespace quill::imports::qt

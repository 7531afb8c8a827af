// quillstack-cli import-pasty over Pasty folders the tests build, run as a user would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "imports/pasty_fixture.h"
#include "store/database.h"
#include "store/listing.h"
#include "store/records.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using nlohmann::json;
using test::PastyFolder;

// Core Data seconds for an hour ago, so that retention keeps the items.
double an_hour_ago() {
    using namespace std::chrono;
    // The literal is the number of seconds from 1970 to 2001, where Core Data time starts, and
    // 3600 is the hour. A clock at 1,700,003,600 gives 1,700,000,000 after the hour and
    // 721,692,800 as the stored value.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() - 3600.0 - 978'307'200.0;
}

// Reads raw bytes with no newline translation. A file that can't be opened yields empty Bytes
// instead of an error, so a wrong test data path would first show up in the picture checks.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds one Pasty history of 13 items before each test: twelve texts and a picture. The counts
// expected throughout (13 found, 13 added, 13/13) all come from this constructor, so adding an
// item here means changing them everywhere. The tool runs as a separate process, and the tests
// judge it by exit status, output and what it leaves on disk.
class CliImport : public ::testing::Test {
protected:
    CliImport() : pasty(dir / "Pasty") {
        double now = an_hour_ago();
        auto app = pasty.add_app("Safari", "com.apple.Safari");
        auto general = pasty.add_space("general", "General", 0);
        // Of the two spaces this is the one the import counts and creates: the tests expect
        // "Spaces: 1", and Recipes shows up in the list of spaces afterwards.
        auto recipes = pasty.add_space("A", "Recipes", 1);
        // Clips are dated one second apart, with clip 0 the newest. Indexes 0, 4 and 8 go to
        // Recipes and the other nine to General.
        for (int i = 0; i < 12; ++i)
            pasty.add_text_item("clip " + std::to_string(i),
                                {.created = now - i, .app = app, .space = i % 4 == 0 ? recipes : general});
        // The picture has no app and no space, so an item lacking both is part of each import
        // here.
        auto picture = pasty.add_item({.created = now, .title = "A picture"});
        // The PNG goes in as an external file that the item refers to by its identifier, so the
        // importer has to follow that reference to get the picture's bytes.
        pasty.add_content(
            picture, "public.png",
            pasty.add_external("11111111-2222-3333-4444-555555555555",
                               read_file(std::filesystem::path(QUILLSTACK_CLI_TEST_DATA) / "picture.png")));
        // The fixture is finished with its database before any test starts the tool on the folder
        // or takes a listing of it.
        pasty.close();
    }

    // Only names the folder and does not create it. A test that needs a file in there before the
    // tool's first run has to make the directory itself.
    std::filesystem::path data() const { return dir / "data"; }

    // Runs the tool with a fixed environment: HOME inside the temporary folder, the XDG folders
    // and other locale variables given no value, and English as the language. The developer's own
    // settings then can't change the messages that the tests compare word for word.
    test::Finished cli(std::vector<std::string> arguments, std::map<std::string, std::optional<std::string>> env = {}) {
        arguments.insert(arguments.begin(), {QUILLSTACK_CLI, "--data-dir", data().string()});
        std::map<std::string, std::optional<std::string>> full{
            {"HOME", dir.path().string()}, {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt},
            {"LANGUAGE", std::nullopt},    {"LC_ALL", std::nullopt},          {"LC_MESSAGES", std::nullopt},
            {"LANG", "en_US.UTF-8"}};
        // Overrides go in last, so a test's LANGUAGE or XDG_DATA_HOME replaces the default above.
        for (auto& [name, value] : env) full[name] = value;
        return test::run_process(arguments, full, std::chrono::seconds(60));
    }

    // Success means status 0 and nothing at all on standard error, so a stray warning fails the
    // test too. The checks are non-fatal because the function has to return the output either way.
    std::string ok(std::vector<std::string> arguments) {
        auto finished = cli(arguments);
        EXPECT_EQ(finished.status, 0) << finished.err;
        EXPECT_EQ(finished.err, "");
        return finished.out;
    }

    // Exceptions are turned off for parsing: output that isn't JSON becomes a discarded value
    // rather than a throw at this point.
    json ok_json(std::vector<std::string> arguments) {
        arguments.push_back("--json");
        return json::parse(ok(arguments), nullptr, false);
    }

    // Compares only the start of the message, since a path, a system error or the usage text may
    // follow it.
    void expect_error(const std::vector<std::string>& arguments, const std::string& message) {
        auto finished = cli(arguments);
        EXPECT_EQ(finished.status, 1);
        EXPECT_TRUE(finished.err.starts_with("Error: " + message)) << finished.err;
    }

    // Must stay declared before pasty. Members are built in this order and destroyed in reverse,
    // so the folder exists when pasty is created inside it and outlives it.
    test::TempDir dir;
    PastyFolder pasty;
};

TEST_F(CliImport, PlanCountsAndAdvisesWithoutImporting) {
    // Taken before the first run and compared after the last one, to show that planning leaves
    // Pasty's own folder as it was.
    std::string before = test::folder_listing(pasty.path());
    EXPECT_EQ(ok({"import-pasty", pasty.path().string(), "--plan"}),
              "Clips found: 13. Spaces: 1.\nNew clips: 13. Duplicates: 0.\n\nYour current limits are sufficient.\n");
    json plan = ok_json({"import-pasty", pasty.path().string(), "--plan"});
    EXPECT_EQ(plan["items"], 13);
    EXPECT_EQ(plan["new_clips"], 13);
    EXPECT_EQ(plan["sufficient"], true);
    // With 13 clips against a limit of 1000 the suggestion equals the current value, which is what
    // "sufficient" reports.
    EXPECT_EQ(plan["limits"]["clip_limit"], json({{"current", 1000}, {"suggested", 1000}}));
    EXPECT_EQ(ok({"list"}), "") << "planning imports nothing";
    EXPECT_EQ(test::folder_listing(pasty.path()), before);
}

// Goes through the advice and then both ways of acting on it. With a limit of 5 the 13 clips lead
// to a suggestion of 20, which leaves some room above the bare count.
TEST_F(CliImport, PlanAdvisesLimitsThatFitAndRaiseLimitsAppliesThem) {
    ok({"prefs", "set", "clip_limit=5"});
    std::string plan = ok({"import-pasty", pasty.path().string(), "--plan"});
    EXPECT_NE(plan.find("\n\nRecommended limits for all new clips:\nClip count: 5 → 20\n"), std::string::npos) << plan;
    EXPECT_NE(plan.find("--raise-limits"), std::string::npos);

    // Without the flag the limit holds: 5 clips are added and the other 8 are skipped, 13 in all.
    json within = ok_json({"import-pasty", pasty.path().string()});
    EXPECT_EQ(within["added"], 5);
    EXPECT_EQ(within["skipped_by_limits"], 8);

    // The 5 clips from the previous run are recognised as duplicates, and the 8 that were skipped
    // now get in. Being skipped by a limit is therefore not remembered against a clip.
    json raised = ok_json({"import-pasty", pasty.path().string(), "--raise-limits"});
    EXPECT_EQ(raised["added"], 8);
    EXPECT_EQ(raised["duplicates"], 5);
    // The raised limit is saved in the preferences, not just used for that one import.
    EXPECT_EQ(ok_json({"prefs"})["clip_limit"], 20);
}

TEST_F(CliImport, ImportsOnceAndResumesWithoutDoubling) {
    EXPECT_EQ(ok({"import-pasty", pasty.path().string()}),
              "Import Complete. Added: 13. Duplicates: 0. Skipped by history limits: 0. By privacy rules: 0. "
              "Unsupported or damaged: 0. New spaces: 1.\n");
    json again = ok_json({"import-pasty", pasty.path().string()});
    // The whole object is compared, so a field added to the JSON report has to be added here as
    // well.
    EXPECT_EQ(again, json::parse(R"({"items":13,"spaces":1,"added":0,"duplicates":13,"skipped_by_limits":0,
                                     "privacy":0,"unsupported":0,"spaces_added":0,"stopped":false})"));

    auto history = store::open_history(data());
    ASSERT_TRUE(history);
    auto ids = store::list_all_clips(*history);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->size(), 13u);
    bool pictured = false;
    for (auto id : *ids) {
        auto record = store::read_clip(*history, id);
        // The read can fail, and it can also succeed without finding a clip, so both levels are
        // checked before the record is used. Clips passed over here can't hide a missing picture,
        // because the flag is asserted after the loop.
        if (!record || !*record || (*record)->kind != "image") continue;
        pictured = true;
        EXPECT_EQ((*record)->title, "A picture");
        auto thumbnail = store::read_thumbnail(*history, id);
        ASSERT_TRUE(thumbnail);
        EXPECT_TRUE(as_text(*thumbnail).starts_with("\x89PNG")) << "made from the external file";
    }
    EXPECT_TRUE(pictured);
    EXPECT_NE(ok({"spaces"}).find("Recipes"), std::string::npos);
    // Only the history and its lock; the copy of Pasty's database is gone.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(data())) left.push_back(entry.path().filename());
    // A directory iterator gives entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"history.sqlite3", "instance.lock"}));
}

// LANGUAGE takes precedence over the en_US.UTF-8 that cli() puts in LANG, so this one variable is
// enough to switch the messages.
TEST_F(CliImport, SpeaksUkrainianWhenAskedTo) {
    auto finished = cli({"import-pasty", pasty.path().string()}, {{"LANGUAGE", "uk"}});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.out,
              "Імпорт завершено. Додано: 13. Дублікатів: 0. Пропущено через ліміти історії: 0. Через "
              "правила приватності: 0. Непідтримувані або пошкоджені: 0. Нових просторів: 1.\n");
}

TEST_F(CliImport, RefusesWhileTheAppHoldsTheHistoryButStillPlans) {
    std::filesystem::create_directories(data());
    // The test itself plays the running app by holding the lock. O_CLOEXEC keeps the descriptor
    // out of the tool it starts, and LOCK_NB makes a lock that is already taken fail at once
    // instead of hanging the test.
    int fd = ::open((data() / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    expect_error({"import-pasty", pasty.path().string()},
                 "Quillstack or quillstack-cli watch is using this history; quit it, then import");
    // Planning works while the lock is held elsewhere; only a real import needs the history to
    // itself.
    EXPECT_EQ(ok_json({"import-pasty", pasty.path().string(), "--plan"})["new_clips"], 13);
    ::close(fd);
    // Closing the only descriptor released the lock, so the command refused above now goes
    // through, although the lock file is still there.
    EXPECT_EQ(ok_json({"import-pasty", pasty.path().string()})["added"], 13);
}

TEST_F(CliImport, BadArgumentsAndFoldersSaySo) {
    expect_error({"import-pasty"}, "import-pasty needs the folder of Pasta.sqlite");
    expect_error({"import-pasty", pasty.path().string(), "--fast"}, "unknown option '--fast'");
    expect_error({"import-pasty", pasty.path().string(), "other"}, "import-pasty takes one folder");
    expect_error({"import-pasty", pasty.path().string(), "--plan", "--raise-limits"},
                 "--plan changes nothing: leave out --raise-limits");
    expect_error({"import-pasty", (dir / "nowhere").string()}, "Couldn’t open the Pasty history folder: ");
    // The temporary folder exists but has no Pasta.sqlite directly in it, since the fixture sits
    // one level down. That gives a different error from the missing folder above.
    expect_error({"import-pasty", dir.path().string()}, "Couldn’t open Pasta.sqlite for reading: ");
    auto usage = cli({"import-pasty"});
    EXPECT_NE(usage.err.find("Usage: quillstack-cli [--data-dir DIR] import-pasty DIR [--plan] [--raise-limits]"),
              std::string::npos)
        << usage.err;
}

// A history without items counts as success, not as an error: ok() demands status 0 and an empty
// standard error.
TEST_F(CliImport, AnEmptyPastyHistorySaysSo) {
    PastyFolder empty(dir / "Empty");
    empty.close();
    EXPECT_EQ(ok({"import-pasty", empty.path().string()}), "Pasty History Is Empty. Clips found: 0.\n");
}

TEST_F(CliImport, ShowsProgressOnATerminal) {
    // script(1) gives the tool a terminal; what it draws comes back on standard output.
    std::string command = std::string(QUILLSTACK_CLI) + " --data-dir '" + data().string() + "' import-pasty '" +
                          pasty.path().string() + "'";
    // With -e, script passes on the exit status of the tool, so the status check below is about
    // the import and not about script. The -f option flushes output as it is written, and
    // /dev/null takes the typescript file that is not wanted.
    auto finished = test::run_process({"/usr/bin/script", "-qfec", command, "/dev/null"},
                                      {{"HOME", dir.path().string()}, {"LANGUAGE", std::nullopt}, {"LANG", "C.UTF-8"}},
                                      std::chrono::seconds(60));
    EXPECT_EQ(finished.status, 0) << finished.out << finished.err;
    EXPECT_NE(finished.out.find("\rChecking Limits ["), std::string::npos) << finished.out;
    // A full bar is 28 characters wide. The leading carriage return shows that it is redrawn over
    // the same line.
    EXPECT_NE(finished.out.find("\rImport from Pasty [" + std::string(28, '#') + "] 13/13"), std::string::npos)
        << finished.out;
    // The escape sequence erases to the end of the line, so no rest of the longer progress bar
    // stays behind the final message.
    EXPECT_NE(finished.out.find("\r\033[KImport Complete. Added: 13."), std::string::npos) << finished.out;
    // The private copy counts no items: no bar that looks full, but its bytes.
    EXPECT_EQ(finished.out.find("Preparing… ["), std::string::npos) << finished.out;
    EXPECT_NE(finished.out.find("\rCopying the history: "), std::string::npos) << finished.out;
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

std::filesystem::path import_fixtures() { return QUILLSTACK_IMPORT_FIXTURES; }

// CopyQ's ten entries come out as nine added and one held back by the privacy rules.
TEST_F(CliImport, ImportFromReadsEachManagersHistoryAndResumes) {
    EXPECT_EQ(ok({"import-from", "copyq", (import_fixtures() / "copyq").string()}),
              "Import Complete. Added: 9. Duplicates: 0. Skipped by history limits: 0. By privacy rules: 1. "
              "Unsupported or damaged: 0. New spaces: 1. CopyQ keeps no times: the clips are dated from now back, a "
              "millisecond apart, in its order.\n");
    // The made-up times count back from the moment of each run, so they differ between the two
    // runs. All nine clips still count as duplicates, which means that matching them can't depend
    // on the time.
    json again = ok_json({"import-from", "copyq", (import_fixtures() / "copyq").string()});
    EXPECT_EQ(again["added"], 0);
    EXPECT_EQ(again["duplicates"], 9);
    EXPECT_EQ(again["times_made_up"], true);
    // A file of the history names its folder.
    json gpaste = ok_json({"import-from", "gpaste", (import_fixtures() / "gpaste" / "history.xml").string(), "--plan"});
    EXPECT_EQ(gpaste["items"], 7);
    EXPECT_EQ(gpaste["spaces"], 1);
}

TEST_F(CliImport, ImportFromFindsTheDefaultPlaceUnderTheXdgFolders) {
    // The recursive copy below creates the parcellite folder itself but not its parent, so that
    // has to exist first.
    std::filesystem::create_directories(dir / "share");
    std::filesystem::copy(import_fixtures() / "parcellite", dir / "share" / "parcellite",
                          std::filesystem::copy_options::recursive);
    // No folder is given, so the tool has to look in parcellite under XDG_DATA_HOME. The call goes
    // through cli() because ok_json() has no way to pass an environment.
    auto finished = cli({"import-from", "parcellite", "--plan", "--json"}, {{"XDG_DATA_HOME", (dir / "share").string()}});
    ASSERT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(json::parse(finished.out)["items"], 3);
}

TEST_F(CliImport, ImportFromSaysWhatIsWrong) {
    expect_error({"import-from"}, "import-from needs a source: one of copyq, gpaste, klipper, clipit, parcellite, clipman");
    expect_error({"import-from", "pasty"}, "unknown source 'pasty'");
    // The folder exists and holds a history, but another manager's; the message names the file
    // that was looked for.
    expect_error({"import-from", "clipit", (import_fixtures() / "copyq").string()},
                 "No ClipIt history (history) is in this folder.");
    std::filesystem::create_directories(dir / "fake");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool reads it. The file has the name that is looked for, so only its content can be the
    // reason for the refusal.
    std::ofstream(dir / "fake" / "history2.lst") << "something else entirely";
    expect_error({"import-from", "klipper", (dir / "fake").string()}, "This is not a Klipper history file.");
}

}  // namespace
}  // namespace quill

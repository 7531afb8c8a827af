// quillstack-cli given what a careless script or a hostile user gives it: devices and pipes for
// files, output that cannot be written, copies that must stay private, control characters.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cli_fixture.h"
#include "platform/media/media_fixtures.h"
#include "store/clip_rows.h"

namespace quill {
namespace {

using nlohmann::json;
using test::Cli;

// Enough for the tool itself; far too little for a gigabyte read into memory.
constexpr const char* kSmallMemory = "ulimit -v 700000; ulimit -t 60; exec \"$@\"";

// Takes the id from "saved N\n", so "saved 12\n" gives "12". Any other output, such as "limit\n",
// gives an empty string, which callers check before they use the id in another command.
std::string saved_id(const std::string& out) { return out.starts_with("saved ") ? out.substr(6, out.size() - 7) : ""; }

TEST_F(Cli, AtFileIsReadOnlyFromARegularFileAndNeverPastThePerClipLimit) {
    ok({"init"});
    // Opening a pipe for reading normally blocks until somebody writes to it, and nobody does
    // here, so a tool that did not look at the file type first could hang.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The link covers the same device under an ordinary name: what counts is the file the link
    // leads to, while the message names the path as it was given.
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    {
        // Within what the history can store (past that, the copy is refused unread, below).
        std::ofstream sparse(dir / "huge.bin");
        // Resizing without writing makes a sparse file of 900 MiB, 943,718,400 bytes, that takes
        // up next to no disk space. It is larger than the shell's memory cap of 700,000 KiB,
        // 716,800,000 bytes, so it cannot be held in memory whole.
        std::filesystem::resize_file(dir / "huge.bin", std::uintmax_t{900} << 20);
    }
    struct Case {
        std::string file;
        std::string error;  // empty: prints "limit"
    };
    const Case cases[] = {
        {"/dev/zero", "/dev/zero: not a regular file"},
        {(dir / "zero").string(), (dir / "zero").string() + ": not a regular file"},
        {(dir / "pipe").string(), (dir / "pipe").string() + ": not a regular file"},
        {(dir / "huge.bin").string(), ""},
    };
    for (const Case& c : cases) {
        auto finished = run_in_shell(kSmallMemory, {"add", "--item", "--rep", "public.png=@" + c.file});
        // No limit has been set yet, so the default of 8 MiB applies. The huge file must be
        // answered with "limit" and status 0 under the cap; running out of memory would end in an
        // error instead.
        if (c.error.empty()) {
            EXPECT_EQ(finished.status, 0) << finished.err;
            EXPECT_EQ(finished.out, "limit\n");
        } else {
            EXPECT_EQ(finished.status, 1) << c.file;
            EXPECT_EQ(finished.err, "Error: " + c.error + "\n");
        }
    }

    // The limit counts every representation of the copy, as the recorder counts them.
    ok({"prefs", "set", "item_limit_mib=1"});
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the command reads the file.
    std::ofstream(dir / "half.bin") << std::string(512 * 1024, 'h');
    std::string half = "public.png=@" + (dir / "half.bin").string();
    EXPECT_TRUE(ok({"add", "--item", "--rep", half}).starts_with("saved "));
    // Two halves of 524,288 bytes make exactly 1 MiB, and the one-byte text takes the copy over
    // it. Each representation is within the limit by itself, and they are spread over two items,
    // so only a sum over the whole copy gives "limit".
    EXPECT_EQ(ok({"add", "--item", "--rep", half, "--item", "--rep", half, "--rep", "public.utf8-plain-text=x"}),
              "limit\n");
}

// An item limit of 0 means no limit, so the 900 MiB file that was turned away above is now read
// and runs into the memory cap. The command must end with status 1 and a readable message, not
// with an abort.
TEST_F(Cli, WithoutALimitAFileTooLargeForMemoryEndsWithAMessage) {
    ok({"prefs", "set", "item_limit_mib=0"});
    {
        // Within what the history can store (past that, the copy is refused unread, below).
        std::ofstream sparse(dir / "huge.bin");
        std::filesystem::resize_file(dir / "huge.bin", std::uintmax_t{900} << 20);
    }
    auto finished =
        run_in_shell(kSmallMemory, {"add", "--item", "--rep", "public.png=@" + (dir / "huge.bin").string()});
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err, "Error: Not enough memory for this command; is a file or a clip too large?\n");
}

TEST_F(Cli, OutputThatCannotBeWrittenIsAnError) {
    // The clip is large so that the export further down can outgrow a file-size limit. At 200,000
    // bytes it is still well within the default item limit.
    std::ofstream(dir / "big.txt") << std::string(200'000, 'b');
    std::string id = saved_id(ok({"add", "--item", "--rep", "public.utf8-plain-text=@" + (dir / "big.txt").string()}));
    ASSERT_FALSE(id.empty());
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"payload", id, "--rep", "0.0"},
                                               {"payload", id},
                                               {"list"},
                                               {"text", id},
                                               {"show", id},
                                               {"show", id, "--json"}}) {
        // Each write to /dev/full fails with "No space left on device". Short output such as that
        // of list may sit in a buffer until the end, so the failure is noticed only if the final
        // flush is checked too. exec replaces the shell, so the status is the command's own.
        auto full = run_in_shell("exec \"$@\" > /dev/full", command);
        EXPECT_EQ(full.status, 1) << command[0];
        EXPECT_EQ(full.err, "Error: Couldn’t write the output: No space left on device\n") << command[0];
    }
    // A file-size limit of 10 blocks cuts the export short.
    auto cut = run_in_shell("ulimit -f 10; exec \"$@\" > \"$0.out\"", {"payload", id, "--rep", "0.0"});
    // Whether a block is 512 or 1024 bytes, ten of them are far less than the 200,000 bytes to be
    // written. Going past the limit raises SIGXFSZ, which ends a process by default, so status 1
    // with a message also shows that the tool outlives the signal.
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "Error: Couldn’t write the output: File too large\n");
}

// add follows the markers that come along with a copy. A concealed or transient marker drops the
// copy by being there, even with an empty value, and a source marker is compared with the ignored
// apps without regard to case.
TEST_F(Cli, AddKeepsThePrivacyRulesOfTheRecorder) {
    ok({"prefs", "set", "ignored_apps=org.example.Vault"});
    // The byte 0xFF never occurs in UTF-8. The marker is handed over through a file, the way any
    // binary representation would be.
    std::ofstream(dir / "not-utf8") << "org.example\xFF";
    struct Case {
        std::vector<std::string> representations;
        std::string outcome;
    };
    // The last two markers, one of 513 characters and one that is not UTF-8, match no entry in the
    // ignored list. The copies are dropped all the same: a source that cannot be read properly
    // counts against saving.
    const Case cases[] = {
        {{"public.utf8-plain-text=hunter2", "org.nspasteboard.ConcealedType="}, "ignored"},
        {{"public.utf8-plain-text=temporary", "org.nspasteboard.TransientType=1"}, "ignored"},
        {{"public.utf8-plain-text=from the vault", "org.nspasteboard.source=org.example.vault"}, "ignored"},
        {{"public.utf8-plain-text=long marker", "org.nspasteboard.source=" + std::string(513, 'x')}, "ignored"},
        {{"public.utf8-plain-text=odd marker", "org.nspasteboard.source=@" + (dir / "not-utf8").string()}, "ignored"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"add", "--item"};
        for (const std::string& representation : c.representations)
            arguments.insert(arguments.end(), {"--rep", representation});
        EXPECT_EQ(ok(arguments), c.outcome + "\n") << c.representations.back();
    }
    // The outcome word alone would not prove that nothing was stored, so the list has to be empty
    // too.
    EXPECT_EQ(ok({"list"}), "");

    // A marker that names another application makes the clip that application's.
    std::string id = saved_id(ok({"add", "--source", "Terminal", "--item", "--rep", "public.utf8-plain-text=on behalf",
                                  "--rep", "org.nspasteboard.source=org.example.Other"}));
    ASSERT_FALSE(id.empty());
    json shown = ok_json({"show", id});
    // The marker wins over --source Terminal and fills both the source and the bundle, in the
    // spelling it was given.
    EXPECT_EQ(shown["source"], "org.example.Other");
    EXPECT_EQ(shown["bundle"], "org.example.Other");
}

// The picture declares 1,000,000 by 1,000,000 pixels, 10^12 in all, far more than could be decoded
// under the memory cap. The copy itself is still worth keeping, so the command succeeds and only
// the thumbnail is left out. The notice on standard error is why ok, which wants silence there, is
// not used.
TEST_F(Cli, APictureBombIsSavedWithoutAThumbnailAndSaysSo) {
    auto bomb = dir / "bomb.png";
    test::media::write_file(bomb, test::media::declared_png(1'000'000, 1'000'000));
    auto finished = run_in_shell(kSmallMemory, {"add", "--item", "--rep", "public.png=@" + bomb.string()});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_TRUE(finished.out.starts_with("saved ")) << finished.out;
    EXPECT_EQ(finished.err, "The image is too large to preview; it was saved without a thumbnail.\n");
}

TEST_F(Cli, SettingsThatCouldNotBeReadBackAreRefusedAndResetAlwaysWorks) {
    // A list that is not valid UTF-8 is refused before it is stored. The checks after it show that
    // the settings can still be read and that recording, which depends on them, still works.
    expect_error({"prefs", "set", "ignored_apps=org.example.\xFF"},
                 "Check the history limits and list of ignored apps.", false);
    EXPECT_EQ(ok_json({"prefs"})["clip_limit"], 1000);
    add_text("still recorded");

    // Settings damaged by something else: nothing that needs them works, until a reset.
    {
        auto db = store::open_history(dir / "data");
        ASSERT_TRUE(db);
        // REPLACE covers both cases, a settings row already stored and none yet. The connection is
        // gone at the end of the block, before the commands read the damaged row.
        ASSERT_TRUE(db->exec("INSERT OR REPLACE INTO preferences (id, data) VALUES (1, x'E807800400020000')"));
    }
    const std::string damaged = "Invalid settings: the settings data has an invalid switch value";
    expect_error({"prefs"}, damaged, false);
    expect_error({"add", "--item", "--rep", "public.utf8-plain-text=x"}, damaged, false);
    // set changes single fields and keeps the rest, so it needs the old settings to be readable.
    // reset needs nothing from them, which makes it the way out of this state.
    expect_error({"prefs", "set", "clip_limit=5"}, damaged, false);
    ok({"prefs", "reset"});
    EXPECT_EQ(ok_json({"prefs"})["clip_limit"], 1000);
    expect_error({"prefs", "reset", "clip_limit=5"}, "prefs reset takes no FIELD=VALUE", true);
}

// A healthy history gives one line, or an empty list of problems in JSON. A damaged one prints its
// findings on standard output and a summary on standard error, with status 1, so a script can rely
// on the status alone.
TEST_F(Cli, CheckRunsTheThoroughIntegrityCheck) {
    ok({"init"});
    EXPECT_EQ(ok({"check"}), "ok: SQLite's integrity check found nothing wrong\n");
    EXPECT_EQ(ok_json({"check"}), json::parse(R"({"ok":true,"problems":[]})"));

    test::TempDir damaged;
    test::make_damaged_history(damaged.path());
    // run points at the fixture's own history, so the damaged one, in a second temporary folder,
    // needs its own command line.
    auto finished = test::run_process({QUILLSTACK_CLI, "--data-dir", damaged.path().string(), "check"},
                                      {{"HOME", dir.path().string()}});
    EXPECT_EQ(finished.status, 1);
    EXPECT_FALSE(finished.out.empty());
    EXPECT_TRUE(finished.err.starts_with("Error: the history is damaged: SQLite's integrity check found "))
        << finished.err;
}

TEST_F(Cli, AWriteWaitsForALongReadInsteadOfFailing) {
    using namespace std::chrono_literals;
    ok({"init"});
    auto reader = store::open_history(dir / "data");
    ASSERT_TRUE(reader);
    // In SQLite a plain BEGIN takes no lock; the first step of the SELECT does. The statement is
    // left unfinished, so the read lock stays in place while the other process tries to write.
    ASSERT_TRUE(reader->exec("BEGIN"));
    auto reading = reader->prepare("SELECT count(*) FROM spaces");
    ASSERT_TRUE(reading && reading->step().value_or(false));

    // The command has to run beside the test, since the lock it waits for is released from here;
    // run_process would return only after the command had ended.
    test::Process adding({QUILLSTACK_CLI, "--data-dir", (dir / "data").string(), "add", "--item", "--rep",
                          "public.utf8-plain-text=patient"},
                         {{"HOME", dir.path().string()}});
    // Past the usual two seconds it says that it waits; then the read ends.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (adding.err().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    // The notice is read while the lock is still held, which proves that the command was really
    // waiting. The comparison is exact, so the notice must appear once and with nothing else. Had
    // nothing been printed, the 20-second deadline would have ended the loop and this check would
    // fail.
    EXPECT_EQ(adding.err(), "The history is in use; waiting up to 30 seconds for it…\n");
    // The statement is reset before COMMIT because SQLite keeps the read lock as long as a SELECT
    // is still pending, and the writer would go on waiting.
    reading->reset();
    ASSERT_TRUE(reader->exec("COMMIT"));
    // The 20 seconds allowed here are less than the 30 the command is ready to wait, so success
    // means it went ahead once the lock was released.
    EXPECT_EQ(adding.wait(20s), 0);
    EXPECT_TRUE(adding.out().starts_with("saved ")) << adding.out() << adding.err();
}

// The opposite of the test above: here the commands only read, and a writer stands in their way.
// The clip is saved first, while the history is free, so that each command has something to show.
TEST_F(Cli, ReadsWaitForAWriterThatKeepsReadersOut) {
    using namespace std::chrono_literals;
    std::string id = saved_id(ok({"add", "--item", "--rep", "public.utf8-plain-text=kept"}));
    ASSERT_FALSE(id.empty());
    struct Case {
        std::vector<std::string> command;
        std::string shows;
    };
    for (const Case& c : {Case{{"list"}, id}, Case{{"list", "--search", "kept"}, id}, Case{{"show", id}, "kept"},
                          Case{{"stats"}, "1"}}) {
        const std::vector<std::string>& command = c.command;
        SCOPED_TRACE(command.front());
        // A writer about to commit behind a reader holds the lock that keeps new readers out.
        auto writer = store::open_history(dir / "data");
        ASSERT_TRUE(writer);
        // EXCLUSIVE takes the lock at once, without any write. The connection is made anew for
        // each command and goes away at the end of the round, after its COMMIT.
        ASSERT_TRUE(writer->exec("BEGIN EXCLUSIVE"));
        std::vector<std::string> arguments{QUILLSTACK_CLI, "--data-dir", (dir / "data").string()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        test::Process reading(arguments, {{"HOME", dir.path().string()}});
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (reading.err().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        EXPECT_EQ(reading.err(), "The history is in use; waiting up to 30 seconds for it…\n");
        ASSERT_TRUE(writer->exec("COMMIT"));
        // Standard error still holds the waiting notice at this point, so success is judged by the
        // status and by the expected text in the output.
        EXPECT_EQ(reading.wait(20s), 0) << reading.err();
        EXPECT_NE(reading.out().find(c.shows), std::string::npos) << reading.out();
    }
}

// Without a per-clip limit a copy the history cannot store is refused unread, and one it can
// store is saved within about three times its size of memory (sparse files: nothing on the disk).
TEST_F(Cli, LargeCopiesWithoutAPerClipLimitStayWithinAMemoryCap) {
#if defined(__SANITIZE_ADDRESS__)
    // Such a build would fail under the cap for reasons that have nothing to do with the copy.
    GTEST_SKIP() << "the address sanitizer reserves more address space than any cap";
#endif
    // util-linux, in every Debian installation.
    const std::string prlimit = "/usr/bin/prlimit";
    if (!std::filesystem::exists(prlimit)) GTEST_SKIP() << "prlimit is missing";
    // Both limits are turned off, so the only bound left is what the history is able to store at
    // all.
    ok({"prefs", "set", "item_limit_mib=0", "history_limit_mib=0"});
    constexpr std::uintmax_t kMiB = 1024 * 1024;
    struct Case {
        std::uintmax_t file_bytes;
        std::uintmax_t cap_bytes;
        std::string outcome;
        // Words to index rather than a sparse file's NULs, which the index never reads.
        bool words = false;
    };
    // A fixed base (the program, its libraries, SQLite's caches) and about twice the copy: the
    // copy beside its search text, then that text beside SQLite's copy of the row it writes.
    auto cap = [&](std::uintmax_t file_bytes) { return 96 * kMiB + file_bytes * 9 / 4; };
    // The 3 GiB file is refused under a cap of 256 MiB, which it could not pass if it were read.
    // For the others the cap follows the size: 96 + 72 = 168 MiB for 32 MiB, and 96 + 144 = 240
    // MiB for 64 MiB.
    for (const Case& c : {Case{3 * 1024 * kMiB, 256 * kMiB, "limit\n"}, Case{32 * kMiB, cap(32 * kMiB), "saved "},
                          Case{64 * kMiB, cap(64 * kMiB), "saved "}, Case{32 * kMiB, cap(32 * kMiB), "saved ", true}}) {
        SCOPED_TRACE(c.file_bytes);
        SCOPED_TRACE(c.words ? "words" : "sparse");
        auto file = dir / "copy";
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            const std::string line = "The Quick brown fox jumps over the lazy dog, Numbered 0123456789.\n";
            // Adds lines only while a whole one still fits. A line is 66 bytes, so 32 MiB takes
            // 508,400 of them and ends 32 bytes short of the size. For sparse cases the loop does
            // not run and the file stays empty until it is resized.
            for (std::uintmax_t written = 0; c.words && written + line.size() <= c.file_bytes; written += line.size())
                out << line;
        }
        if (!c.words) std::filesystem::resize_file(file, c.file_bytes);
        // prlimit sets the address-space cap in bytes and then runs the command under it, so the
        // limit holds for this one process and not for the test.
        auto finished = test::run_process(
            {prlimit, "--as=" + std::to_string(c.cap_bytes), QUILLSTACK_CLI, "--data-dir", (dir / "data").string(),
             "add", "--item", "--rep", "public.utf8-plain-text=@" + file.string()},
            {{"HOME", dir.path().string()}});
        EXPECT_EQ(finished.status, 0) << finished.err;
        EXPECT_TRUE(finished.out.starts_with(c.outcome)) << finished.out << finished.err;
        std::filesystem::remove(file);
    }
    // The refused copy took no id, so the three saved ones are 1, 2 and 3, and the file of words
    // came last. Finding it by lower-case words shows that a large text is indexed and not merely
    // stored; the sparse clips do not match.
    EXPECT_EQ(ok({"list", "--search", "quick brown"}), "3\n");
}

TEST_F(Cli, HumanOutputEscapesControlCharactersAndJsonKeepsThem) {
    // The text mixes an escape sequence that sets a terminal's title, a tab, a carriage return,
    // U+009B, which some terminals take as the start of a sequence, and U+202E, which reverses the
    // direction of the text after it.
    std::string evil = "ti\x1B]0;owned\x07tle\ttab\rline \xC2\x9B\xE2\x80\xAE end";
    std::string id =
        saved_id(ok({"add", "--source", "App\x1B[2J\xFF", "--item", "--rep", "public.utf8-plain-text=" + evil}));
    ASSERT_FALSE(id.empty());
    std::string shown = ok({"show", id});
    EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
    EXPECT_NE(shown.find("preview: ti\\x1b]0;owned\\x07tle\\ttab\\rline \\u009b\\u202e end\n"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("source: App\\x1b[2J\\xff\n"), std::string::npos) << shown;
    json as_json = ok_json({"show", id});
    EXPECT_EQ(as_json["preview"], evil);
    // EF BF BD is U+FFFD, the replacement character, as JSON text has to be valid Unicode. The
    // escape character before it comes through unchanged.
    EXPECT_EQ(as_json["source"], "App\x1B[2J\xEF\xBF\xBD") << "JSON replaces what is not UTF-8, as before";

    EXPECT_EQ(ok({"sources"}), "App\\x1b[2J\\xff\t\n");
    std::string space = ok({"space-add", "Bad\x1B[31mRed"});
    // Names of spaces and sources come from outside just as clips do, so their lists need the same
    // escaping.
    EXPECT_NE(ok({"spaces"}).find("\tBad\\x1b[31mRed\n"), std::string::npos);
}

TEST_F(Cli, ADataFolderReachedThroughASymbolicLinkIsUsed) {
    std::filesystem::create_directories(dir / "var/home/share");
    std::filesystem::create_directory_symlink(dir / "var/home/share", dir / "share");
    // No --data-dir is given, so the folder is found through XDG_DATA_HOME, with Quillstack added
    // to it. A link on the way to the folder is accepted, unlike a link in place of the history
    // file itself.
    auto through_link = test::run_process({QUILLSTACK_CLI, "init"},
                                          {{"HOME", dir.path().string()}, {"XDG_DATA_HOME", (dir / "share").string()}});
    EXPECT_EQ(through_link.status, 0) << through_link.err;
    EXPECT_EQ(through_link.out, "schema version 4\n");
    // The size is read through the real path, which shows that the history was created behind the
    // link and that the link was not replaced.
    EXPECT_GT(std::filesystem::file_size(dir / "var/home/share/Quillstack/history.sqlite3"), 0u);

    auto linked_dir = test::run_process({QUILLSTACK_CLI, "--data-dir", (dir / "share/Quillstack").string(), "list"},
                                        {{"HOME", dir.path().string()}});
    EXPECT_EQ(linked_dir.status, 0) << linked_dir.err;
}

TEST_F(Cli, AHistoryFileThatIsALinkIsRefusedByName) {
    std::filesystem::create_directories(dir / "data");
    std::ofstream(dir / "elsewhere.sqlite3");
    std::filesystem::create_symlink(dir / "elsewhere.sqlite3", dir / "data/history.sqlite3");
    // The message names the folder with its links resolved, so the expected path is resolved as
    // well; the temporary folder may itself be reached through a link.
    auto real = std::filesystem::canonical(dir / "data");
    expect_error({"init"},
                 (real / "history.sqlite3").string() +
                     " is a symbolic link. Quillstack keeps its history only in real files: move the file there or "
                     "remove the link.",
                 false);
    // The target was created empty and must stay so: the refusal has to come before anything is
    // written through the link.
    EXPECT_EQ(std::filesystem::file_size(dir / "elsewhere.sqlite3"), 0u);
}

TEST_F(Cli, AFolderAndHistoryOpenToOthersAreNarrowed) {
    ok({"init"});
    ::chmod((dir / "data").c_str(), 0777);
    ::chmod((dir / "data/history.sqlite3").c_str(), 0666);
    // A command that only reads is enough to narrow the permissions. ok also requires an empty
    // standard error, so this happens without a message.
    ok({"list"});
    struct stat info {};
    ASSERT_EQ(::stat((dir / "data").c_str(), &info), 0);
    // st_mode also holds the type of the file; the mask leaves just the permission bits. The
    // folder keeps 0700, since its owner needs the execute bit to enter it, and the file 0600.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir / "data/history.sqlite3").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Cli, AHistoryOfAnotherUserOpenToOthersIsLeftWithAWarning) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ok({"init"});
    auto file = dir / "data/history.sqlite3";
    ::chmod(file.c_str(), 0666);
    // The file now belongs to another user while root runs the command. Root could change the
    // mode, so leaving it alone is a choice the tool makes, and the test can tell that apart from
    // a failed chmod.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    auto finished = run({"list"});
    EXPECT_EQ(finished.status, 0);
    // The list still succeeds and the warning is the whole of standard error. It gives the
    // resolved path and the mode as found, 0666, so that the user can put it right by hand.
    EXPECT_EQ(finished.err, "Warning: " + std::filesystem::canonical(file).string() +
                                " is open to other users (mode 0666) and belongs to another user, so its "
                                "permissions were left as they are\n");
}

}  // namespace
}  // namespace quill

// quillstack-cli run as a script would run it, over a history in a temporary folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_fixture.h"

namespace quill {
namespace {

using nlohmann::json;
using test::Cli;

// add_text puts its extra options before --item, and the ids it returns are what list prints, one
// per line. The first clip is added without --source and --bundle, so it also checks what those
// fields hold when nothing was given.
TEST_F(Cli, AddedClipsAreListedNewestFirstAndShown) {
    auto first = add_text("Hello World");
    auto second = add_text("second", {"--source", "Terminal", "--bundle", "org.term"});
    EXPECT_EQ(ok({"list"}), std::to_string(second) + "\n" + std::to_string(first) + "\n");
    EXPECT_EQ(ok_json({"list"}), json::array({second, first}));

    json shown = ok_json({"show", std::to_string(first)});
    for (const char* key : {"id", "kind", "preview", "title", "source", "time", "space", "bytes", "preview_kind",
                            "web_host", "bundle", "search", "cost", "ocr"})
        EXPECT_TRUE(shown.contains(key)) << key;
    EXPECT_EQ(shown["id"], first);
    EXPECT_EQ(shown["kind"], "text");
    EXPECT_EQ(shown["preview"], "Hello World");
    EXPECT_EQ(shown["search"], "hello world");
    EXPECT_EQ(shown["source"], "Linux") << "no --source: the name used without a frontmost application";
    EXPECT_EQ(shown["bundle"], "");
    EXPECT_TRUE(shown["space"].is_null());
    EXPECT_TRUE(shown["time"].is_number_integer());
    // The cost is 512 plus the stored bytes plus 11 twice: "Hello World" is 11 characters long,
    // and so is its lower-cased search text, both checked above. A change to what a clip is
    // charged for shows up here as an exact difference.
    EXPECT_EQ(shown["cost"], 512 + shown["bytes"].get<int>() + 11 + 11);

    std::string text = ok({"show", std::to_string(second)});
    EXPECT_NE(text.find("source: Terminal\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bundle: org.term\n"), std::string::npos) << text;
    EXPECT_NE(text.find("space: none\n"), std::string::npos) << text;
}

// A repeated copy makes no second row: add prints the id of the existing clip, which moves ahead
// of "other" and takes the source of the latest copy, here "Editor".
TEST_F(Cli, CopyingTheSameTextAgainKeepsOneClipAtTheTop) {
    auto first = add_text("same");
    auto other = add_text("other");
    EXPECT_EQ(add_text("same", {"--source", "Editor"}), first);
    EXPECT_EQ(ok_json({"list"}), json::array({first, other}));
    EXPECT_EQ(ok_json({"show", std::to_string(first)})["source"], "Editor");
}

TEST_F(Cli, PayloadShowsEveryRepresentationAndWritesOneRaw) {
    // The explicit length of 4 is needed because the bytes hold a NUL; built from the literal
    // alone, the string would end after two bytes and the size checks below would fail.
    std::string binary("\x89\xff\x00\x01", 4);
    std::string file = write_file("blob.bin", binary);
    std::string out = ok({"add", "--item", "--rep", "public.utf8-plain-text=one", "--rep", "public.html=<b>one</b>",
                          "--item", "--rep", "com.example.binary=@" + file});
    // Cuts the id out of "saved N\n": six characters of prefix go at the front and the newline at
    // the end. For "saved 1\n", 8 characters long, this is substr(6, 1), which gives "1".
    std::string id = out.substr(6, out.size() - 7);

    json payload = ok_json({"payload", id});
    // The outer array holds the items and each inner array that item's representations, in the
    // order given to add. The binary bytes are not valid UTF-8, and their entry has a size but no
    // "text" key.
    EXPECT_EQ(payload, json::parse(R"([[{"type":"public.utf8-plain-text","size":3,"text":"one"},
                                        {"type":"public.html","size":10,"text":"<b>one</b>"}],
                                       [{"type":"com.example.binary","size":4}]])"));
    // With --rep the bytes are the whole of standard output, with no newline added, so a script
    // can redirect them into a file. "1.0" is the first representation of the second item.
    EXPECT_EQ(ok({"payload", id, "--rep", "1.0"}), binary);
    EXPECT_EQ(ok({"payload", id, "--rep", "0.1"}), "<b>one</b>");
    EXPECT_EQ(ok({"payload", id}),
              "0.0 public.utf8-plain-text 3 bytes\n0.1 public.html 10 bytes\n"
              "1.0 com.example.binary 4 bytes\n");
    EXPECT_EQ(ok_json({"show", id})["kind"], "rich");

    // Item 1 has one representation and there is no item 2, so both addresses are well formed but
    // point at nothing, and no usage line follows. The two after them cannot be parsed as
    // ITEM.REP, so they do bring the usage line.
    expect_error({"payload", id, "--rep", "1.1"}, "clip " + id + " has no representation 1.1", false);
    expect_error({"payload", id, "--rep", "2.0"}, "clip " + id + " has no representation 2.0", false);
    expect_error({"payload", id, "--rep", "1"}, "'1' is not ITEM.REP (0-based numbers)", true);
    expect_error({"payload", id, "--rep", "-1.0"}, "'-1.0' is not ITEM.REP (0-based numbers)", true);
}

// An item without text, here the one with only public.png, adds neither text nor an empty line to
// the result. The plain output ends with a newline that is not part of the joined text, as the
// JSON form shows.
TEST_F(Cli, TextJoinsTheItemsTexts) {
    std::string out = ok({"add", "--item", "--rep", "public.utf8-plain-text=first line", "--item", "--rep",
                          "public.png=not a picture", "--item", "--rep", "public.url=https://example.com/"});
    std::string id = out.substr(6, out.size() - 7);
    EXPECT_EQ(ok({"text", id}), "first line\nhttps://example.com/\n");
    EXPECT_EQ(ok_json({"text", id}), json({{"text", "first line\nhttps://example.com/"}}));
}

TEST_F(Cli, RenameTrimsRefusesLongTitlesAndBlanksRemoveTheTitle) {
    auto id = std::to_string(add_text("clip"));
    ok({"rename", id, "  Shopping list "});
    EXPECT_EQ(ok_json({"show", id})["title"], "Shopping list");
    // The argument is 128 letters and a space, 129 characters in all. It is refused although
    // trimming would bring it down to 128, so the length is judged before the blanks are removed.
    // The title set earlier must survive the refusal.
    expect_error({"rename", id, std::string(128, 'x') + " "}, "Use up to 128 characters.", false);
    EXPECT_EQ(ok_json({"show", id})["title"], "Shopping list");
    // A title of blanks only is no error: it trims to nothing and clears the title that was there.
    ok({"rename", id, "  "});
    EXPECT_EQ(ok_json({"show", id})["title"], "");
    expect_error({"rename", "999", "x"}, "no clip 999", false);
}

// Once deleted, a clip is unknown to show, payload and a second delete alike, and each of them
// fails with the same message rather than passing over the missing id.
TEST_F(Cli, DeleteAndClear) {
    auto first = add_text("one");
    auto second = add_text("two");
    add_text("three");
    ok({"delete", std::to_string(second)});
    expect_error({"show", std::to_string(second)}, "no clip " + std::to_string(second), false);
    expect_error({"payload", std::to_string(second)}, "no clip " + std::to_string(second), false);
    expect_error({"delete", std::to_string(second)}, "no clip " + std::to_string(second), false);

    // A clip pinned to a space survives clearing.
    {
        // The space is set straight in the database, on the test's own connection. The block ends
        // that connection's life before the next command opens the same history.
        auto db = store::open_history(dir / "data");
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("UPDATE clips SET space = 1 WHERE id = " + std::to_string(first)));
    }
    // Of the three clips one was deleted and one is in a space, so clear has only "three" left to
    // remove.
    EXPECT_EQ(ok({"clear"}), "removed 1\n");
    EXPECT_EQ(ok_json({"list"}), json::array({first}));
    EXPECT_EQ(ok({"text", std::to_string(first)}), "one\n");
}

// On an empty history the oldest time is null rather than zero, while the file already has a size,
// since the first command to open the history creates it.
TEST_F(Cli, StatsCountTheHistory) {
    json empty = ok_json({"stats"});
    EXPECT_EQ(empty["clips"], 0);
    EXPECT_TRUE(empty["oldest_time"].is_null());
    EXPECT_GT(empty["file_bytes"].get<std::int64_t>(), 0);

    auto id = add_text("a");
    add_text("b");
    json stats = ok_json({"stats"});
    EXPECT_EQ(stats["clips"], 2);
    EXPECT_EQ(stats["oldest_time"], ok_json({"show", std::to_string(id)})["time"]);
    EXPECT_NE(ok({"stats"}).find("clips: 2\n"), std::string::npos);
}

TEST_F(Cli, PreferencesShowAndChange) {
    // The whole object is compared, so a field that is added, dropped or given another default
    // fails here. The ignored apps are one string with a line per app; inside the raw literal, \n
    // is JSON's escape.
    json defaults = ok_json({"prefs"});
    EXPECT_EQ(defaults, json::parse(R"({"clip_limit":1000,"history_limit_mib":512,"retention_days":90,
        "copy_only":false,"recording_paused":false,"panel_at_bottom":false,"recognize_new_images":false,
        "ignored_apps":"com.1password.1password\ncom.agilebits.onepassword7\ncom.bitwarden.desktop\ncom.apple.Passwords\norg.keepassxc.keepassxc\nkeepassxc\nkeepassxc_keepassxc\nkeepass2\nbitwarden\nbitwarden_bitwarden\n1password\ncom.onepassword.OnePassword\norg.gnome.World.Secrets\norg.gnome.seahorse.Application\norg.gnome.Seahorse\nseahorse\norg.kde.kwalletmanager5\norg.kde.kwalletmanager\nkwalletmanager5\nenpass",
        "item_limit_mib":8})"));
    EXPECT_NE(ok({"prefs"}).find("clip_limit=1000\n"), std::string::npos);

    // One command changes several fields, and the ones it leaves out keep their values, as
    // clip_limit does below. Zero is accepted for both the retention days and the item limit.
    ok({"prefs", "set", "copy_only=true", "retention_days=0", "ignored_apps=org.one\norg.two", "item_limit_mib=0"});
    json changed = ok_json({"prefs"});
    EXPECT_EQ(changed["copy_only"], true);
    EXPECT_EQ(changed["retention_days"], 0);
    EXPECT_EQ(changed["ignored_apps"], "org.one\norg.two");
    EXPECT_EQ(changed["item_limit_mib"], 0);
    EXPECT_EQ(changed["clip_limit"], 1000);
}

// The new limit applies to clips already stored, without waiting for the next copy: lowering it to
// 1 leaves only the newest of the three.
TEST_F(Cli, ALowerClipLimitPrunesAtOnce) {
    add_text("1");
    add_text("2");
    auto newest = add_text("3");
    ok({"prefs", "set", "clip_limit=1"});
    EXPECT_EQ(ok_json({"list"}), json::array({newest}));
}

// The first value is a proper number that the settings rules turn down, so no usage line is
// printed. The others are faults in the command line itself: an unknown field, a value of the
// wrong form or a missing one. The last check makes sure the stored clip limit is still the
// default.
TEST_F(Cli, RefusedSettingsChangeNothing) {
    expect_error({"prefs", "set", "history_limit_mib=7"}, "Check the history limits and list of ignored apps.", false);
    expect_error({"prefs", "set", "colour=red"}, "unknown field 'colour'", true);
    // The upper bound in the message is 2^64 - 1, the largest unsigned 64-bit number. A negative
    // number has to be refused as text, not wrapped round to a huge limit.
    expect_error({"prefs", "set", "clip_limit=-1"},
                 "'-1' is not a whole number from 0 to 18446744073709551615 for clip_limit", true);
    expect_error({"prefs", "set", "copy_only=yes"}, "'yes' is not true or false for copy_only", true);
    expect_error({"prefs", "set", "clip_limit"}, "'clip_limit' is not FIELD=VALUE", true);
    expect_error({"prefs", "set"}, "prefs set needs at least one FIELD=VALUE", true);
    expect_error({"prefs", "get"}, "unknown argument 'get'", true);
    EXPECT_EQ(ok_json({"prefs"})["clip_limit"], 1000);
}

// A copy that is not saved is an outcome and not an error: ok requires status 0 and nothing on
// standard error. The bundle differs in case from the default entry com.bitwarden.desktop and
// still matches it.
TEST_F(Cli, PausedIgnoredAndOversizedCopiesAreNotSaved) {
    EXPECT_EQ(ok({"add", "--bundle", "Com.Bitwarden.Desktop", "--item", "--rep", "public.utf8-plain-text=secret"}),
              "ignored\n");
    ok({"prefs", "set", "item_limit_mib=1"});
    // 1,048,577 bytes is one more than the 1 MiB limit just set. Pausing comes after this check,
    // because a copy made while paused is answered with "ignored".
    std::string big = write_file("big.txt", std::string(1'048'577, 'a'));
    EXPECT_EQ(ok({"add", "--item", "--rep", "public.utf8-plain-text=@" + big}), "limit\n");
    EXPECT_EQ(ok_json({"add", "--item", "--rep", "public.utf8-plain-text=@" + big}), json({{"outcome", "limit"}}));
    ok({"prefs", "set", "recording_paused=true"});
    EXPECT_EQ(ok({"add", "--item", "--rep", "public.utf8-plain-text=x"}), "ignored\n");
    EXPECT_EQ(ok_json({"list"}), json::array());
}

TEST_F(Cli, AnImageGetsAThumbnailWhenItDecodes) {
    std::string picture = std::string(QUILLSTACK_CLI_TEST_DATA) + "/picture.png";
    json saved = ok_json({"add", "--item", "--rep", "public.png=@" + picture});
    ASSERT_EQ(saved["outcome"], "saved");
    json shown = ok_json({"show", std::to_string(saved["id"].get<std::int64_t>())});
    EXPECT_EQ(shown["kind"], "image");
    // An image without text costs its payload, its thumbnail and the row overhead.
    EXPECT_GT(shown["cost"].get<std::int64_t>(), shown["bytes"].get<std::int64_t>() + 512 + 8);

    // Bytes that do not decode as a picture are still saved. The cost is then exactly the stored
    // bytes plus 512, which shows that no thumbnail was charged.
    json broken = ok_json({"add", "--item", "--rep", "public.png=not a picture"});
    json no_thumbnail = ok_json({"show", std::to_string(broken["id"].get<std::int64_t>())});
    EXPECT_EQ(no_thumbnail["cost"], no_thumbnail["bytes"].get<std::int64_t>() + 512);
}

// Mistakes in the command line bring the usage line. Further down, failures that depend on the
// disk or the history, such as a missing file or an unknown id, give only the message, since the
// command was written correctly.
TEST_F(Cli, BadInputGivesTheUsageLine) {
    expect_error({"add"}, "add needs at least one --item", true);
    expect_error({"add", "--rep", "a=b"}, "--rep must follow --item", true);
    expect_error({"add", "--item", "--rep", "noequals"}, "'noequals' is not TYPE=TEXT or TYPE=@FILE", true);
    // The item also lacks a --rep here, but the missing value of --source is what gets reported.
    expect_error({"add", "--item", "--source"}, "--source needs a value", true);
    expect_error({"add", "--item", "--colour", "red"}, "unknown argument '--colour'", true);
    expect_error({"show", "abc"}, "'abc' is not a valid clip id", true);
    expect_error({"show"}, "show takes one clip id", true);
    expect_error({"list", "extra"}, "unknown argument 'extra'", true);
    expect_error({"stats", "now"}, "stats takes no arguments", true);
    expect_error({"frobnicate"}, "unknown command 'frobnicate'", true);

    expect_error({"add", "--item", "--rep", "public.utf8-plain-text=a", "--item"},
                 "each --item needs at least one --rep", true);

    auto missing = (dir / "missing.bin").string();
    expect_error({"add", "--item", "--rep", "public.png=@" + missing}, missing + ": No such file or directory", false);
    expect_error({"add", "--item", "--rep", "public.png=@" + dir.path().string()},
                 dir.path().string() + ": Is a directory", false);
    expect_error({"show", "42"}, "no clip 42", false);
    expect_error({"text", "42"}, "no clip 42", false);
}

// run would put --data-dir in front of each command, so these cases build their own command line.
// HOME still points at the temporary folder, which keeps the user's own history out of the test.
TEST_F(Cli, OptionsBeforeTheCommandAndHelp) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err_start;  // empty: nothing on standard error
        std::string out_start;
    };
    const Case cases[] = {
        {{"--data-dir"}, 1, "Error: --data-dir needs a folder\nUsage: quillstack-cli", ""},
        {{"--data-dir=", "list"}, 1, "Error: --data-dir needs a folder\nUsage: quillstack-cli", ""},
        {{}, 1, "Error: no command given\nUsage: quillstack-cli", ""},
        {{"-h"}, 0, "", "Usage: quillstack-cli [--data-dir DIR] COMMAND"},
        {{"--data-dir", (dir / "data").string(), "show", "--help"},
         0,
         "",
         "Usage: quillstack-cli [--data-dir DIR] show ID [--json]\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{QUILLSTACK_CLI};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        auto finished = test::run_process(argv, {{"HOME", dir.path().string()}, {"XDG_DATA_HOME", std::nullopt}});
        EXPECT_EQ(finished.status, c.status) << argv.back();
        // Any string starts with the empty string, so a starts_with check would accept any error
        // output here; silence has to be compared exactly.
        if (c.err_start.empty())
            EXPECT_EQ(finished.err, "") << argv.back();
        else
            EXPECT_TRUE(finished.err.starts_with(c.err_start)) << finished.err;
        EXPECT_TRUE(finished.out.starts_with(c.out_start)) << finished.out;
    }
    // One case names this folder and a command together with --help, so help has to be answered
    // before the history is opened, as opening would create the folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "help opens no history";
}

// Pins the two parts of the help text that describe behaviour tested above: numbering from zero in
// payload, and "Linux" as the source when none is given. If either behaviour changes, the text has
// to change with it.
TEST_F(Cli, UsageSaysHowRepresentationsAreNumberedAndWhatTheDefaultSourceIs) {
    auto finished = run({"--help"});
    EXPECT_EQ(finished.status, 0);
    EXPECT_NE(finished.out.find("payload ID [--rep ITEM.REP]  (ITEM and REP 0-based"), std::string::npos);
    EXPECT_NE(finished.out.find("(without --source: \"Linux\", no bundle)"), std::string::npos);
}

}  // namespace
}  // namespace quill

// The search, spaces and shortcut commands of quillstack-cli, run as a user would run them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "store/clip_rows.h"
#include "store/database.h"
#include "store/state.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using test::ClipRow;

// Starts the built program as a child process for each command and checks its output, error text
// and exit status. The history lives in a temporary folder and is created by the fixture's own
// connection, through which tests put rows and settings directly; the next command finds them
// there. cli() lays down a fixed environment, so that neither the language nor the home folder of
// the machine running the tests can change the result. Commands build on one another within a
// test, so their order matters.
class CliFind : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = store::open_history(data_folder());
        ASSERT_TRUE(opened) << opened.error().chain();
        db_.emplace(std::move(*opened));
    }

    std::filesystem::path data_folder() const { return dir_ / "data"; }

    // Puts the program and the data folder in front of the arguments. With no value for LANGUAGE,
    // LC_ALL and LC_MESSAGES, LANG decides the language unless a test says otherwise.
    test::Finished cli(std::vector<std::string> arguments, std::map<std::string, std::optional<std::string>> env = {}) {
        arguments.insert(arguments.begin(), {QUILLSTACK_CLI, "--data-dir", data_folder().string()});
        std::map<std::string, std::optional<std::string>> full{
            {"HOME", dir_.path().string()},  {"XDG_CONFIG_HOME", std::nullopt},
            {"XDG_DATA_HOME", std::nullopt}, {"LANGUAGE", std::nullopt},
            {"LC_ALL", std::nullopt},        {"LC_MESSAGES", std::nullopt},
            {"LANG", "en_US.UTF-8"},         {"TZ", "UTC"}};
        // A caller's entry replaces the preset one of the same name.
        for (auto& [name, value] : env) full[name] = value;
        return test::run_process(arguments, full);
    }

    std::int64_t add(ClipRow row) { return test::insert_clip(*db_, row); }

    // The path is under the test's HOME because XDG_CONFIG_HOME is given no value. The temporary
    // stream closes at the end of its statement, so the file is complete before the next command
    // starts.
    void write_defaults(const std::string& text) {
        auto file = dir_ / ".config/Quillstack/defaults.ini";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    test::TempDir dir_;
    // Declared after the folder, so the connection closes before the folder is removed.
    std::optional<store::Connection> db_;
};

// The expected output of a plain list: one id to a line, in the order given.
std::string lines(std::initializer_list<std::int64_t> ids) {
    std::string out;
    for (auto id : ids) out += std::to_string(id) + "\n";
    return out;
}

TEST_F(CliFind, ListTakesEveryFilter) {
    using namespace std::chrono;
    std::int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Eight days back, so the clip falls outside the period asked for below.
    std::int64_t week_ago = now - 8LL * 86'400'000;
    std::int64_t accented = add({.search = "un café noir", .source = "Browser", .time = now - 3});
    std::int64_t plain = add({.search = "un cafe noir", .source = "Editor", .time = now - 2});
    std::int64_t rich = add({.kind = "rich", .search = "noir et blanc", .source = "Editor", .time = week_ago});
    // The newest of the four by a millisecond; that, not the pin, puts it first in the full list.
    std::int64_t pinned = add({.kind = "image", .search = "", .source = "Browser", .time = now - 1, .space = 2});

    EXPECT_EQ(cli({"list"}).out, lines({pinned, plain, accented, rich}));
    // Case is ignored but accents are not: CAFÉ finds "café" and leaves "cafe" out.
    EXPECT_EQ(cli({"list", "--search", "CAFÉ"}).out, lines({accented}));
    // Both words must occur, in whatever order; "noir et blanc" lacks "un" and is left out.
    EXPECT_EQ(cli({"list", "--search", "noir un", "--json"}).out,
              "[" + std::to_string(plain) + "," + std::to_string(accented) + "]\n");
    // The text filter takes in rich clips as well, while the rich filter below takes those alone.
    EXPECT_EQ(cli({"list", "--kind", "text"}).out, lines({plain, accented, rich}));
    EXPECT_EQ(cli({"list", "--kind", "rich"}).out, lines({rich}));
    EXPECT_EQ(cli({"list", "--space", "2"}).out, lines({pinned}));
    EXPECT_EQ(cli({"list", "--source", "Editor"}).out, lines({plain, rich}));
    EXPECT_EQ(cli({"list", "--period", "3"}).out, lines({pinned, plain, accented}));
    // Period 0 and a blank search filter nothing.
    EXPECT_EQ(cli({"list", "--period", "0", "--search", "  "}).out, lines({pinned, plain, accented, rich}));
    EXPECT_EQ(cli({"list", "--search", "nothing-like-this", "--json"}).out, "[]\n");
}

TEST_F(CliFind, BadFilterValuesGiveTheUsageLine) {
    // In turn: periods outside the range, a kind in the wrong case, a space that is no number, an
    // option without its value and an unknown option.
    const std::vector<std::string> bad[] = {
        {"list", "--period", "5"}, {"list", "--period", "-1"}, {"list", "--kind", "Text"},
        {"list", "--space", "x"},  {"list", "--search"},       {"list", "--colour", "red"},
    };
    for (const auto& arguments : bad) {
        auto run = cli(arguments);
        EXPECT_EQ(run.status, 1) << arguments[1];
        EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
        EXPECT_NE(run.err.find("\nUsage: quillstack-cli [--data-dir DIR] list [--search TEXT]"), std::string::npos)
            << run.err;
        // The message goes to the error stream alone, so a script reading the output gets no text
        // in place of ids.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CliFind, SourcesAreListedWithTheirBundles) {
    add({.source = "Editor", .bundle = "org.one.editor"});
    add({.source = "Editor", .bundle = "org.two.editor"});
    add({.source = "browser", .bundle = "org.example.browser"});
    // Two bundles share the name Editor, so there is one line for it with the bundle left empty,
    // but the tab stays. The order ignores case: by bytes, "Editor" would come before "browser".
    EXPECT_EQ(cli({"sources"}).out, "browser\torg.example.browser\nEditor\t\n");
    EXPECT_EQ(cli({"sources", "--json"}).out,
              R"([{"name":"browser","bundle":"org.example.browser"},{"name":"Editor","bundle":""}])"
              "\n");
}

TEST_F(CliFind, SpacesShowInTheInterfaceLanguage) {
    EXPECT_EQ(cli({"spaces"}).out, "1\tFavorites\n2\tPersonal\n3\tWork\n");
    EXPECT_EQ(cli({"spaces"}, {{"LANG", "uk_UA.UTF-8"}}).out, "1\tОбране\n2\tОсобистий\n3\tРобочий\n");
    // LANGUAGE is a list in order of preference: "de" is passed over and "uk" is used, even with
    // LANG set to C.
    EXPECT_EQ(cli({"spaces"}, {{"LANG", "C"}, {"LANGUAGE", "de:uk"}}).out, "1\tОбране\n2\tОсобистий\n3\tРобочий\n");
    // The stored setting wins over the locale.
    write_defaults("[Quillstack]\nAppleLanguages = (\"uk\")\n");
    // LANG is en_US here, so the Ukrainian names come from the stored setting.
    EXPECT_EQ(cli({"spaces"}).out, "1\tОбране\n2\tОсобистий\n3\tРобочий\n");
    EXPECT_EQ(cli({"spaces", "--json"}).out, R"([{"id":1,"name":"Обране","display_name":"Обране","accent":0},)"
                                             R"({"id":2,"name":"Особистий","display_name":"Особистий","accent":1},)"
                                             R"({"id":3,"name":"Робочий","display_name":"Робочий","accent":2}])"
                                             "\n");
}

TEST_F(CliFind, SpacesAreCreatedRenamedDeletedAndPinnedTo) {
    auto added = cli({"space-add", "  Recipes "});
    EXPECT_EQ(added.status, 0) << added.err;
    // The three built-in spaces hold ids 1 to 3, so the first new one gets 4.
    EXPECT_EQ(added.out, "created 4\n");
    EXPECT_EQ(cli({"space-add", "Cooking", "--json"}).out, R"({"id":5,"name":"Cooking"})"
                                                           "\n");

    // The first name was given with blanks around it. That this one counts as a duplicate shows
    // they were trimmed before storing.
    auto duplicate = cli({"space-add", "Recipes"});
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_TRUE(duplicate.err.starts_with("Error: A space with this name already exists: ")) << duplicate.err;
    // 65 characters, one past the limit. The message follows the interface language, but the
    // "Error: " in front stays the same for scripts.
    auto too_long = cli({"space-add", std::string(65, 'a')}, {{"LANG", "uk_UA.UTF-8"}});
    EXPECT_EQ(too_long.err, "Error: Назва має містити 1–64 символи.\n");

    EXPECT_EQ(cli({"space-rename", "4", "Kitchen"}).status, 0);
    auto taken = cli({"space-rename", "4", "Cooking"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_TRUE(taken.err.starts_with("Error: Couldn’t rename the space: ")) << taken.err;
    EXPECT_EQ(cli({"space-rename", "99", "Garden"}).err, "Error: no space 99\n");
    EXPECT_EQ(cli({"spaces"}).out, "1\tFavorites\n2\tPersonal\n3\tWork\n4\tKitchen\n5\tCooking\n");

    std::int64_t clip = add({.search = "x"});
    EXPECT_EQ(cli({"pin", std::to_string(clip), "4"}).status, 0);
    EXPECT_EQ(cli({"list", "--space", "4"}).out, lines({clip}));
    // Pinning to a space that doesn't exist must leave the earlier pin alone, which the list of
    // space 4 confirms two lines on.
    EXPECT_EQ(cli({"pin", std::to_string(clip), "99"}).err, "Error: no space 99\n");
    EXPECT_EQ(cli({"pin", "12345", "4"}).err, "Error: no clip 12345\n");
    EXPECT_EQ(cli({"list", "--space", "4"}).out, lines({clip}));

    EXPECT_EQ(cli({"space-delete", "4", "--json"}).out, R"({"deleted":4})"
                                                        "\n");
    EXPECT_EQ(cli({"space-delete", "4"}).err, "Error: no space 4\n");
    // Deleting a space keeps the clips that were pinned to it.
    EXPECT_EQ(cli({"list"}).out, lines({clip}));

    EXPECT_EQ(cli({"pin", std::to_string(clip), "1"}).status, 0);
    EXPECT_EQ(cli({"unpin", std::to_string(clip), "--json"}).out,
              R"({"clip":)" + std::to_string(clip) + R"(,"space":null})" + "\n");
    EXPECT_EQ(cli({"list", "--space", "1"}).out, "");

    auto usage = cli({"pin", "1"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.err.find("Usage: quillstack-cli [--data-dir DIR] pin ID SPACE [--json]"), std::string::npos);
}

TEST_F(CliFind, ShortcutShowsTheBindingInForce) {
    // The keys by the names the desktop gives them.
    EXPECT_EQ(cli({"shortcut"}).out, "Shift+Super+V\tshift+meta+KeyV\n");
    // A loosely written binding is brought to one form: case and blanks don't matter, and "option"
    // becomes "alt".
    ASSERT_TRUE(store::write_shortcut_binding(*db_, "CTRL + option + space"));
    EXPECT_EQ(cli({"shortcut"}).out, "Ctrl+Alt+Space\tcontrol+alt+Space\n");
    // The shown name is translated; the binding after the tab stays the same in each language.
    EXPECT_EQ(cli({"shortcut"}, {{"LANG", "uk_UA.UTF-8"}}).out, "Ctrl+Alt+Пробіл\tcontrol+alt+Space\n");
    ASSERT_TRUE(store::write_shortcut_binding(*db_, "meta+KeyC"));
    // A stored binding that can't be used is still shown under "stored", while the other two
    // fields give the default that is in force.
    EXPECT_EQ(cli({"shortcut", "--json"}).out,
              R"({"binding":"shift+meta+KeyV","display":"Shift+Super+V","stored":"meta+KeyC"})"
              "\n");
    // Refused by the recorder, so refused from the row.
    ASSERT_TRUE(store::write_shortcut_binding(*db_, "control+KeyV"));
    EXPECT_EQ(cli({"shortcut"}).out, "Shift+Super+V\tshift+meta+KeyV\n");
}

}  // namespace
}  // namespace quill

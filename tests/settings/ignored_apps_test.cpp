/*
 * Checks the list behind the ignored-apps setting: stored text split into rows, chosen apps added,
 * rows removed and the rows joined back into text. Most tests build a list with from_stored,
 * change it through add or remove, and read it back through ids, entries or joined. On success add
 * gives the row to select, otherwise an error whose message is compared word for word; remove
 * gives the row to select, or nothing. The last test is about known_app_name, whose texts follow a
 * process-wide language, so it sets the language before it compares.
 */
#include <gtest/gtest.h>

#include "clip/privacy.h"
#include "settings/ignored_apps.h"
#include "store/preferences.h"

namespace quill::settings {
namespace {

std::vector<std::string> ids(const IgnoredAppsList& list) {
    std::vector<std::string> out;
    for (const IgnoredApp& entry : list.entries()) out.push_back(entry.id);
    return out;
}

// The same id names the file and the app, so the path passes the .desktop check and a test can
// predict the location of the row.
ChosenApp chosen(std::string id) { return {"/usr/share/applications/" + id + ".desktop", id}; }

TEST(IgnoredApps, StoredTextBecomesTrimmedDistinctRows) {
    // Four lines become two rows: the carriage return and the blank line vanish, the capitals-only
    // copy counts as a duplicate, and the spaces around the last id are cut. The spelling seen
    // first is the one kept.
    auto list =
        IgnoredAppsList::from_stored("com.apple.Passwords\r\n\nCOM.APPLE.PASSWORDS\n  org.keepassxc.keepassxc  ");
    EXPECT_EQ(ids(list), (std::vector<std::string>{"com.apple.Passwords", "org.keepassxc.keepassxc"}));
}

TEST(IgnoredApps, DefaultListSavedUnchangedIsStoredAsItWas) {
    store::Preferences defaults;
    EXPECT_EQ(IgnoredAppsList::from_stored(defaults.ignored_apps).joined(), defaults.ignored_apps);
    EXPECT_EQ(IgnoredAppsList::from_stored("").joined(), "");
}

TEST(IgnoredApps, AddingAListedAppUnderAnotherCaseSelectsItsRow) {
    auto list = IgnoredAppsList::from_stored("org.gnome.Terminal\norg.keepassxc.KeePassXC\nfirefox");
    auto row = list.add(std::vector{chosen("ORG.KEEPASSXC.keepassxc")});
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, 1u);
    EXPECT_EQ(list.entries().size(), 3u);
}

TEST(IgnoredApps, AddedAppsKeepTheirFileAndTheLastChosenIsSelected) {
    auto list = IgnoredAppsList::from_stored("firefox");
    // The first gedit is appended as row 1, firefox matches row 0, and the second gedit matches
    // the row just added. The result follows the last app chosen, not the last one appended, so it
    // is 1.
    auto row = list.add(std::vector{chosen("org.gnome.gedit"), chosen("firefox"), chosen("org.gnome.gedit")});
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, 1u) << "the last one chosen was already in the list as row 1";
    EXPECT_EQ(ids(list), (std::vector<std::string>{"firefox", "org.gnome.gedit"}));
    EXPECT_EQ(list.entries()[1].location, std::filesystem::path("/usr/share/applications/org.gnome.gedit.desktop"));
    // Stored text holds ids only, so a row read from it has no location. Choosing firefox again,
    // this time with a path, selects the old row and does not fill the location in.
    EXPECT_FALSE(list.entries()[0].location);
}

// The name becomes the end of the test's name, so it has to be unique and made of letters, digits
// or underscores.
struct BadChoice {
    const char* name;
    ChosenApp app;
    const char* message;
};

class RefusedChoice : public ::testing::TestWithParam<BadChoice> {};

TEST_P(RefusedChoice, AddsNoneOfTheChosenApps) {
    auto list = IgnoredAppsList::from_stored("firefox");
    // The bad choice stands between two good ones. Had add appended as it went, gedit would stay
    // in the list after the refusal; every choice has to pass before the first row is added.
    auto added = list.add(std::vector{chosen("org.gnome.gedit"), GetParam().app, chosen("org.kde.kate")});
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message(), GetParam().message);
    EXPECT_EQ(ids(list), std::vector<std::string>{"firefox"});
}

INSTANTIATE_TEST_SUITE_P(
    IgnoredApps, RefusedChoice,
    ::testing::Values(
        BadChoice{"NotADesktopFile", {"/usr/bin/gedit", "gedit"}, "Choose an application’s .desktop file."},
        BadChoice{"NoApplicationEntry",
                  {"/tmp/link.desktop", std::nullopt},
                  "The selected app has no usable bundle identifier."},
        BadChoice{"EmptyId", {"/tmp/x.desktop", ""}, "The selected app has no usable bundle identifier."},
        BadChoice{"WhiteSpace", {"/tmp/my app.desktop", "my app"}, "The selected app has no usable bundle identifier."},
        BadChoice{
            "ControlCharacter", {"/tmp/a.desktop", "a\x01"}, "The selected app has no usable bundle identifier."}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(IgnoredApps, ADesktopExtensionInCapitalsIsAccepted) {
    auto list = IgnoredAppsList::from_stored("");
    EXPECT_TRUE(list.add(std::vector{ChosenApp{"/tmp/Tool.DESKTOP", "Tool"}}));
}

TEST(IgnoredApps, CapacityIsTheStoredTextsLimit) {
    // 8191 bytes of one identifier and a line feed leave room for exactly "x".
    std::string long_id(store::kIgnoredAppsMaxBytes - 2, 'a');
    auto list = IgnoredAppsList::from_stored(long_id);
    // The copy takes the add that fits, so the original still has its one row for the add that
    // does not.
    auto full = list;
    ASSERT_TRUE(full.add(std::vector{chosen("x")}));
    EXPECT_EQ(full.joined().size(), store::kIgnoredAppsMaxBytes);

    // The limit less 2 for the long id, 1 for the line feed and 2 for "xy" come to one byte over
    // the limit.
    auto over = list.add(std::vector{chosen("xy")});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "The list is full. Remove an app and try again.");
    EXPECT_EQ(list.entries().size(), 1u);
}

TEST(IgnoredApps, RemovingSelectsTheSameIndexOrTheNewLastRow) {
    auto list = IgnoredAppsList::from_stored("a\nb\nc");
    // Each step works on what the one before left. Removing b moves c into row 1, which is
    // selected; removing c leaves a as the last row, 0. Index 5 is past the end and removes
    // nothing, so it gives the same empty result as removing the last remaining row.
    EXPECT_EQ(list.remove(1), 1u);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(list.remove(1), 0u) << "the removed row was the last";
    EXPECT_EQ(list.remove(5), std::nullopt);
    EXPECT_EQ(list.remove(0), std::nullopt) << "the only row went";
    EXPECT_TRUE(list.entries().empty());
}

TEST(IgnoredApps, UninstalledWellKnownAppsHaveNames) {
    set_language(Language::English);
    EXPECT_EQ(known_app_name("com.agilebits.onepassword7")->get(), "1Password 7");
    EXPECT_EQ(known_app_name("org.keepassxc.KeePassXC")->get(), "KeePassXC");
    EXPECT_EQ(known_app_name("org.example.Unknown"), std::nullopt);
    set_language(Language::Ukrainian);
    EXPECT_EQ(known_app_name("com.apple.Passwords")->get(), "Паролі");
    EXPECT_EQ(known_app_name("org.gnome.seahorse.Application")->get(), "Паролі й ключі");
    // The language outlives this test, so English is put back for the tests that run after it.
    set_language(Language::English);
    // The editor shows a name for every default, installed here or not.
    auto defaults = IgnoredAppsList::from_stored(clip::kDefaultIgnoredApps);
    for (const IgnoredApp& entry : defaults.entries()) EXPECT_TRUE(known_app_name(entry.id)) << entry.id;
}

}  // namespace
}  // namespace quill::settings

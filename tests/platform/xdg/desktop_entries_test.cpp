/*
 * Checks how a window's instance and class names are matched to a desktop entry, and how that
 * entry's display name is chosen for the locale. The fixture builds a user and a system data
 * folder, points the XDG variables at them and clears the locale variables; tests then write
 * entries and query one long-lived DesktopEntries object. The plain tests at the end exercise the
 * parts beneath it: reading a name from text, listing the application folders and deriving the
 * locale order.
 */
#include "platform/xdg/desktop_entries.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace quill::platform::xdg {
namespace {

namespace fs = std::filesystem;

class DesktopEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home / "applications");
        fs::create_directories(system / "applications");
    }

    void write(const fs::path& base, const std::string& relative, const std::string& text) {
        fs::path path = base / "applications" / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    static std::string entry(const std::string& name, const std::string& extra = {}) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\n" + extra;
    }

    // Reduces a match to its id and keeps "no match" as nullopt, so either outcome fits in one
    // comparison.
    std::optional<std::string> id_for(std::string_view instance, std::string_view wm_class) {
        auto found = entries.find(instance, wm_class);
        if (!found) return std::nullopt;
        return found->id;
    }

    test::TempDir temp;
    fs::path home = temp / "home";
    fs::path system = temp / "system";
    test::ScopedEnv home_env{"XDG_DATA_HOME", home.string()};
    // The second item is a relative path, which must not be searched.
    test::ScopedEnv dirs_env{"XDG_DATA_DIRS", system.string() + ":relative/ignored"};
    // With the locale variables unset, the names expected below do not depend on the machine's
    // language.
    test::ScopedEnv language{"LANGUAGE", std::nullopt};
    test::ScopedEnv lc_all{"LC_ALL", std::nullopt};
    test::ScopedEnv lc_messages{"LC_MESSAGES", std::nullopt};
    test::ScopedEnv lang{"LANG", std::nullopt};
    // Constructed before SetUp() has made the folders and before any entry is written, so its
    // lookups must pick up files that appear afterwards.
    DesktopEntries entries;
};

TEST_F(DesktopEntriesTest, MatchesByWmClassThenFileNameThenLastPart) {
    write(system, "org.keepassxc.KeePassXC.desktop", entry("KeePassXC"));
    write(system, "firefox-esr.desktop", entry("Firefox ESR", "StartupWMClass=Firefox-esr\n"));
    write(system, "gimp.desktop", entry("GIMP", "StartupWMClass=gimp-2.10\n"));
    write(system, "org.gnome.gedit.desktop", entry("Text Editor", "StartupWMClass=Gedit\n"));
    write(system, "gedit.desktop", entry("Old gedit"));
    write(system, "kde4/kate.desktop", entry("Kate"));

    // This entry has no StartupWMClass, so the match comes from the last dotted part of its file
    // name.
    EXPECT_EQ(id_for("keepassxc", "KeePassXC"), "org.keepassxc.KeePassXC");
    // The instance name matches nothing here; the class matches StartupWMClass although the case
    // differs.
    EXPECT_EQ(id_for("Navigator", "firefox-esr"), "firefox-esr");
    EXPECT_EQ(id_for("gimp-2.10", "Gimp-2.10"), "gimp");
    // StartupWMClass outranks an entry whose file name is the class.
    EXPECT_EQ(id_for("gedit", "Gedit"), "org.gnome.gedit");
    // Entries in subfolders have the folder in their id.
    EXPECT_EQ(id_for("kde4-kate", "nothing"), "kde4-kate");
    EXPECT_EQ(id_for("xterm", "XTerm"), std::nullopt);
    // Empty names must not match the entries that simply have no StartupWMClass.
    EXPECT_EQ(id_for("", ""), std::nullopt);
}

TEST_F(DesktopEntriesTest, UserEntriesHideSystemOnesAndHiddenEntriesHideEverything) {
    write(system, "notes.desktop", entry("System Notes"));
    write(home, "notes.desktop", entry("My Notes"));
    write(system, "removed.desktop", entry("Removed"));
    // A hidden user entry does not merely drop out: it also blocks the system entry with the same
    // id, so the lookup must not fall back to that one.
    write(home, "removed.desktop", "[Desktop Entry]\nType=Application\nName=Removed\nHidden=true\n");
    write(system, "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");

    auto notes = entries.find("notes", "Notes");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->name, "My Notes");
    EXPECT_EQ(id_for("removed", "Removed"), std::nullopt);
    EXPECT_EQ(id_for("link", "Link"), std::nullopt);
}

TEST_F(DesktopEntriesTest, SeesEntriesAddedLater) {
    // This lookup comes before the file exists on purpose: if its result were kept without looking
    // at the folder again, the second lookup would still find nothing.
    EXPECT_EQ(id_for("late", "Late"), std::nullopt);
    write(home, "late.desktop", entry("Late"));
    // A folder's time stamp may not move within the file system's resolution.
    fs::last_write_time(home / "applications", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_EQ(id_for("late", "Late"), "late");
}

TEST_F(DesktopEntriesTest, LocalisedNameFollowsTheLocale) {
    // The text holds two decoys: a translated Comment, and a German Name in another group. Neither
    // may be taken as the entry's name.
    write(system, "notes.desktop",
          entry("Notes",
                "Name[uk]=Нотатки\nName[pt_BR]=Notas BR\nName[pt]=Notas\nName[sr@latin]=Beleške\n"
                "Comment[uk]=not a name\n[Other Group]\nName[de]=Nicht hier\n"));
    struct Case {
        std::optional<std::string> language, lc_all, lang;
        std::string name;
    };
    // LC_ALL outranks LANG, and LANGUAGE outranks LANG too. A locale without its own name falls
    // back step by step: pt_PT uses pt, and sr_RS.UTF-8@latin uses sr@latin. With "de:uk" German
    // has no name in the right group, so Ukrainian is next. The C locale takes the untranslated
    // name.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "Notes"},
        {std::nullopt, std::nullopt, "uk_UA.UTF-8", "Нотатки"},
        {std::nullopt, "pt_BR.UTF-8", "uk_UA.UTF-8", "Notas BR"},
        {std::nullopt, std::nullopt, "pt_PT.UTF-8", "Notas"},
        {"de:uk", std::nullopt, "en_US.UTF-8", "Нотатки"},
        {std::nullopt, std::nullopt, "sr_RS.UTF-8@latin", "Beleške"},
        {std::nullopt, std::nullopt, "de_DE.UTF-8", "Notes"},
        {std::nullopt, "C", "uk_UA.UTF-8", "Notes"},
    };
    for (const Case& c : cases) {
        // The file and the entries object stay the same from case to case, so the name has to
        // follow the environment at each lookup.
        test::ScopedEnv a{"LANGUAGE", c.language}, b{"LC_ALL", c.lc_all}, d{"LANG", c.lang};
        auto found = entries.find("notes", "Notes");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, c.name) << c.language.value_or("-") << " " << c.lc_all.value_or("-") << " "
                                       << c.lang.value_or("-");
    }
}

TEST(DesktopEntryText, NamesAndEscapes) {
    // The file text has \s for a space and a doubled backslash for a single one. The blanks around
    // the equals sign and at the end of the line are dropped.
    EXPECT_EQ(localised_name("[Desktop Entry]\nName = Two\\sWords\\\\ \n", {}), "Two Words\\");
    // An empty translation counts as missing, so the untranslated name is used.
    EXPECT_EQ(localised_name("# comment\n[Desktop Entry]\nName[uk]=\nName=Plain\n", {"uk"}), "Plain");
    EXPECT_EQ(localised_name("[Other]\nName=Elsewhere\n", {}), std::nullopt);
}

TEST(DesktopEntryFolders, DefaultsAndOrder) {
    test::TempDir temp;
    {
        // The inner block limits these overrides to the check of the defaults; the user's folder
        // under HOME comes before the system ones.
        test::ScopedEnv home{"HOME", temp.path().string()};
        test::ScopedEnv data_home{"XDG_DATA_HOME", std::nullopt};
        test::ScopedEnv data_dirs{"XDG_DATA_DIRS", std::nullopt};
        std::vector<fs::path> expected{temp / ".local/share/applications", "/usr/local/share/applications",
                                       "/usr/share/applications"};
        EXPECT_EQ(application_folders(), expected);
    }
    test::ScopedEnv data_home{"XDG_DATA_HOME", "/x"};
    // The empty item between the two colons is skipped, and /x, already listed as the user's
    // folder, is not listed again.
    test::ScopedEnv data_dirs{"XDG_DATA_DIRS", "/y::/x:/z"};
    std::vector<fs::path> expected{"/x/applications", "/y/applications", "/z/applications"};
    EXPECT_EQ(application_folders(), expected);
}

TEST(DesktopEntryLocales, FromTheEnvironment) {
    test::ScopedEnv language{"LANGUAGE", "uk:de_AT"};
    test::ScopedEnv lc_all{"LC_ALL", std::nullopt};
    test::ScopedEnv lc_messages{"LC_MESSAGES", "sr_RS.UTF-8@latin"};
    test::ScopedEnv lang{"LANG", "en_US.UTF-8"};
    // The LANGUAGE items come first, each followed by its shorter form, so de_AT adds de.
    // LC_MESSAGES then hides LANG, which is why no English appears. Its encoding is dropped, and
    // the rest goes from the most to the least specific: territory and modifier, territory,
    // modifier, bare language.
    std::vector<std::string> expected{"uk", "de_AT", "de", "sr_RS@latin", "sr_RS", "sr@latin", "sr"};
    EXPECT_EQ(wanted_locales(), expected);
}

}  // namespace
}  // namespace quill::platform::xdg

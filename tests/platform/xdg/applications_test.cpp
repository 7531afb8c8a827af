/*
 * Checks how XdgApplications finds, names and identifies desktop entries. Two temporary trees
 * serve as the user's and the system's data directories; the tests write entries there and compare
 * what installed, find and read_entry return. The environment variables that point to these trees
 * are set before the object is built.
 */
#include "platform/xdg/applications.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/text.h"
#include "support/temp_dir.h"

namespace quill::platform::xdg {
namespace {

namespace fs = std::filesystem;

class ApplicationsTest : public ::testing::Test {
protected:
    void write(const fs::path& base, const std::string& relative, const std::string& text) {
        fs::path path = base / "applications" / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    static std::string entry(const std::string& extra) { return "[Desktop Entry]\nType=Application\n" + extra; }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const InstalledApp& app : apps.installed()) out.push_back(app.name);
        return out;
    }

    // Declaration order matters: the paths need temp, the environment needs the paths, and apps
    // comes last so that it is built with the environment in place and destroyed first.
    test::TempDir temp;
    fs::path home = temp / "home";
    fs::path system = temp / "system";
    test::ScopedEnv home_env{"XDG_DATA_HOME", home.string()};
    test::ScopedEnv dirs_env{"XDG_DATA_DIRS", system.string()};
    test::ScopedEnv language_env{"LANGUAGE", std::nullopt};
    // A Ukrainian locale, so an English name in the results shows that the interface language
    // outranks the environment.
    test::ScopedEnv lang_env{"LANG", "uk_UA.UTF-8"};
    XdgApplications apps;
};

TEST_F(ApplicationsTest, InstalledAppsAreSortedByNameWithoutHiddenOnes) {
    write(system, "org.gnome.gedit.desktop", entry("Name=Text Editor\nIcon=org.gnome.gedit\n"));
    write(system, "firefox-esr.desktop", entry("Name=Firefox ESR\n"));
    write(system, "helper.desktop", entry("Name=Helper\nNoDisplay=true\n"));
    write(system, "gone.desktop", entry("Name=Gone\n"));
    // The user's entry has the same id as the system's and takes its place, so Hidden=true removes
    // the application from both the list and find. NoDisplay removes it from the list only.
    write(home, "gone.desktop", entry("Name=Gone\nHidden=true\n"));
    write(system, "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");
    set_language(Language::English);
    EXPECT_EQ(names(), (std::vector<std::string>{"Firefox ESR", "Text Editor"}));
    // Lookup ignores case; the id here is the file name without .desktop.
    auto gedit = apps.find("ORG.GNOME.GEDIT");
    ASSERT_TRUE(gedit);
    EXPECT_EQ(gedit->icon, "org.gnome.gedit");
    EXPECT_EQ(gedit->location, system / "applications" / "org.gnome.gedit.desktop");
    auto helper = apps.find("helper");
    ASSERT_TRUE(helper) << "an entry hidden from menus is still installed";
    EXPECT_TRUE(helper->no_display);
    EXPECT_EQ(apps.find("gone"), std::nullopt);
}

TEST_F(ApplicationsTest, NamesFollowTheInterfaceLanguage) {
    write(system, "org.gnome.gedit.desktop",
          entry("Name=Text Editor\nName[uk]=Текстовий редактор\nName[de]=Texteditor\n"));
    set_language(Language::Ukrainian);
    EXPECT_EQ(names(), std::vector<std::string>{"Текстовий редактор"});
    set_language(Language::English);
    EXPECT_EQ(names(), std::vector<std::string>{"Text Editor"}) << "an English interface shows English names";
}

TEST_F(ApplicationsTest, APickedFileGetsTheIdTheDesktopKnowsItBy) {
    // A subdirectory becomes part of the id, joined by a hyphen: kde4/kate.desktop gives
    // kde4-kate.
    write(system, "kde4/kate.desktop", entry("Name=Kate\n"));
    // This lands in temp/applications, outside both data directories, so the id is just the file
    // name without its extension.
    write(temp.path(), "my-tool.desktop", entry("Name=My Tool\n"));
    write(temp.path(), "notes.desktop", "[Desktop Entry]\nType=Link\nName=Notes\n");
    auto kate = apps.read_entry(system / "applications" / "kde4" / "kate.desktop");
    ASSERT_TRUE(kate);
    EXPECT_EQ(kate->id, "kde4-kate");
    auto tool = apps.read_entry(temp / "applications" / "my-tool.desktop");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->id, "my-tool");
    EXPECT_EQ(apps.read_entry(temp / "applications" / "notes.desktop"), std::nullopt) << "not an application";
    EXPECT_EQ(apps.read_entry(temp / "missing.desktop"), std::nullopt);
}

}  // namespace
}  // namespace quill::platform::xdg

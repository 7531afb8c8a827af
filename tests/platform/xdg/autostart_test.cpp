/*
 * Runs the login autostart switch against a throwaway directory tree and checks the files it
 * leaves there. The fixture points PATH and the XDG variables into a temporary folder, a test
 * installs a fake program with its desktop entry, and the assertions compare status() with the
 * entry on disk before and after enable() and disable(). Because the status follows from the
 * files, entries written by hand and entries written by enable() are judged through the same
 * calls. The last two tests cover the quoting of Exec lines, first as plain text and then through
 * a written file.
 */
#include "platform/xdg/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/xdg/desktop_entries.h"
#include "support/temp_dir.h"

namespace quill::platform::xdg {
namespace {

namespace fs = std::filesystem;
namespace status = login_status;

class AutostartTest : public ::testing::Test {
protected:
    // The config and system folders are deliberately not made here, so enable() has to create the
    // autostart folder itself.
    void SetUp() override {
        fs::create_directories(bin);
        fs::create_directories(data / "applications");
    }

    // An installed copy: its desktop entry and its executable on PATH.
    void install(const std::string& exec_line = "Exec=quillstack\n") {
        fs::path executable = bin / "quillstack";
        std::ofstream(executable) << "#!/bin/sh\n";
        // A file made by ofstream has no execute bit, so it is added here to make the script a
        // runnable program.
        fs::permissions(executable, fs::perms::owner_all);
        std::ofstream(data / "applications" / "app.quillstack.Quillstack.desktop")
            << "[Desktop Entry]\nType=Application\nName=Quillstack\n"
            << exec_line;
    }

    fs::path entry() const { return config / "autostart" / "app.quillstack.Quillstack.desktop"; }
    std::string read(const fs::path& file) const {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // Declaration order matters: the paths are built from temp, the variables from the paths, and
    // autostart comes last so that it is constructed with the environment already in place.
    test::TempDir temp;
    fs::path bin = temp / "bin";
    fs::path data = temp / "data";
    fs::path config = temp / "config";
    fs::path system = temp / "xdg";
    test::ScopedEnv path_env{"PATH", bin.string()};
    test::ScopedEnv data_home{"XDG_DATA_HOME", data.string()};
    // This folder is never created. It replaces the default system data folders, so a copy
    // installed on the machine running the tests cannot be found.
    test::ScopedEnv data_dirs{"XDG_DATA_DIRS", (temp / "none").string()};
    test::ScopedEnv config_home{"XDG_CONFIG_HOME", config.string()};
    test::ScopedEnv config_dirs{"XDG_CONFIG_DIRS", system.string()};
    XdgAutostart autostart;
};

TEST_F(AutostartTest, ACopyThatIsNotInstalledIsNotFound) {
    EXPECT_EQ(installed_executable(), std::nullopt);
    EXPECT_EQ(autostart.status(), status::kNotFound);
    // Without an installed program there is nothing to start, so enabling must fail and must not
    // leave a useless entry behind.
    EXPECT_FALSE(autostart.enable());
    EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    install();
    EXPECT_EQ(installed_executable(), bin / "quillstack");
    EXPECT_EQ(autostart.status(), status::kNotRegistered);

    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.status(), status::kEnabled);
    auto group = read_desktop_group(entry());
    ASSERT_TRUE(group);
    EXPECT_EQ((*group)["Type"], "Application");
    // The installed entry says only "quillstack", but the autostart entry must hold the full path
    // that was found through PATH.
    EXPECT_EQ(exec_program((*group)["Exec"]), (bin / "quillstack").string());
    EXPECT_NE((*group)["Exec"].find("--login-item"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(entry().c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    for (const auto& file : fs::directory_iterator(entry().parent_path()))
        EXPECT_EQ(file.path(), entry()) << "no temporary file is left beside it";

    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(autostart.status(), status::kNotRegistered);
}

TEST_F(AutostartTest, WithoutXdgConfigHomeTheEntryGoesUnderHome) {
    // This lies over the value set by the fixture; the second override below changes the same
    // variable again, and the expected folder stays the same.
    test::ScopedEnv no_config{"XDG_CONFIG_HOME", std::nullopt};
    test::ScopedEnv home{"HOME", (temp / "home").string()};
    EXPECT_EQ(user_autostart_folder(), temp / "home" / ".config" / "autostart");
    test::ScopedEnv relative{"XDG_CONFIG_HOME", "relative/config"};
    EXPECT_EQ(user_autostart_folder(), temp / "home" / ".config" / "autostart") << "a relative path is ignored";
}

TEST_F(AutostartTest, HiddenOrSwitchedOffEntriesAreOff) {
    install();
    for (const char* off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        // Both spellings of "off" are tried on an entry that does start our program, so only the
        // extra line can make the status differ. The second round truncates the enabled entry left
        // by the first.
        write(entry(), std::string("[Desktop Entry]\nType=Application\nExec=quillstack --login-item\n") + off);
        EXPECT_EQ(autostart.status(), status::kNotRegistered) << off;
        ASSERT_TRUE(autostart.enable()) << "our own entry is written over";
        EXPECT_EQ(autostart.status(), status::kEnabled);
    }
}

// An entry belongs to us by the program in its Exec line, not by its file name. Here the name is
// ours but the program is not, so both enable() and disable() must refuse and leave the text
// exactly as it was.
TEST_F(AutostartTest, AnotherProgramsEntryIsNeitherOursNorTouched) {
    install();
    std::string foreign = "[Desktop Entry]\nType=Application\nExec=/usr/bin/other-tool --daemon\n";
    write(entry(), foreign);
    EXPECT_EQ(autostart.status(), status::kNotRegistered);
    auto enabled = autostart.enable();
    ASSERT_FALSE(enabled);
    EXPECT_NE(enabled.error().message().find("starts another program"), std::string::npos);
    EXPECT_FALSE(autostart.disable());
    EXPECT_EQ(read(entry()), foreign);
}

TEST_F(AutostartTest, ASystemWideEntryIsSwitchedOffForThisUserOnly) {
    install();
    fs::path system_entry = system / "autostart" / "app.quillstack.Quillstack.desktop";
    write(system_entry, "[Desktop Entry]\nType=Application\nExec=quillstack --login-item\n");
    EXPECT_EQ(autostart.status(), status::kEnabled);
    // The shared entry stays in place; disabling instead writes a user entry of the same file name
    // with Hidden=true, which takes precedence over it. Enabling again must lift that mask.
    ASSERT_TRUE(autostart.disable());
    EXPECT_EQ(autostart.status(), status::kNotRegistered);
    EXPECT_TRUE(fs::exists(system_entry));
    EXPECT_EQ((*read_desktop_group(entry()))["Hidden"], "true");
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.status(), status::kEnabled);
}

TEST(AutostartExec, PathsAreQuotedAndReadBack) {
    // The samples hold a space, the characters that need a backslash inside quotes, and a percent
    // sign, which otherwise begins a field code such as %U in an Exec line.
    for (std::string path :
         {"/usr/bin/quillstack", "/opt/My Apps/quillstack", "/tmp/a\"b`c$d\\e/quillstack", "/tmp/100%/quillstack"}) {
        std::string exec = autostart_exec(path);
        EXPECT_EQ(exec_program(exec), path) << exec;
        EXPECT_TRUE(exec.ends_with(" --login-item"));
    }
    EXPECT_EQ(autostart_exec("/opt/My Apps/quillstack"), "\"/opt/My Apps/quillstack\" --login-item");
    EXPECT_EQ(exec_program("quillstack %U"), "quillstack");
    // An unclosed quote yields no program at all rather than the part read so far.
    EXPECT_EQ(exec_program("\"unterminated"), std::nullopt);
    EXPECT_EQ(exec_program("   "), std::nullopt);
}

TEST_F(AutostartTest, AnEntryOfAPathWithSpacesRoundTripsThroughTheFile) {
    fs::path spaced = temp / "my bin";
    fs::create_directories(spaced);
    std::ofstream(spaced / "quillstack") << "#!/bin/sh\n";
    fs::permissions(spaced / "quillstack", fs::perms::owner_all);
    // The bin folder on PATH is empty in this test, so the program can be found only through the
    // quoted absolute path. The %U after it must not become part of that path.
    std::ofstream(data / "applications" / "app.quillstack.Quillstack.desktop")
        << "[Desktop Entry]\nType=Application\nExec=\"" << (spaced / "quillstack").string() << "\" %U\n";
    EXPECT_EQ(installed_executable(), spaced / "quillstack");
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(exec_program((*read_desktop_group(entry()))["Exec"]), (spaced / "quillstack").string());
}

}  // namespace
}  // namespace quill::platform::xdg

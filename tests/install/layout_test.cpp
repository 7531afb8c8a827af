// What `cmake --install` puts where the desktop, the software centre, man and the shells look for
// it, checked on a staged installation of this build with the prefix /usr.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <map>
#include <regex>
#include <sstream>

#include "install/install_support.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

// Every test here reads one shared tree, so a test must only look at it: a file changed or removed
// by one test would be changed for the tests that run after it. The install itself runs inside the
// first call of get().
class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes gtest skip the test body, so the tests below may assume a
        // finished install and a failure carries the output of the install command.
        ASSERT_TRUE(staged().ok()) << "cmake --install failed (is everything built?)\n"
                                   << staged().outcome.out << staged().outcome.err;
    }
    static const StagedInstall& staged() { return StagedInstall::get(); }
    static fs::path usr(const std::string& relative) { return staged().usr / relative; }
};

// One row is one test. The path also becomes the test's name, so two paths must still differ once
// their punctuation is replaced by underscores.
struct InstalledFile {
    const char* path;  // under the prefix
    bool executable;
};

const InstalledFile kInstalledFiles[] = {
    {"bin/quillstack", true},
    {"bin/quillstack-cli", true},
    // Thumbnails, video frames and text recognition, loaded by both programs on first use.
    {"libexec/quillstack/quillstack-media.so", false},
    {"share/applications/app.quillstack.Quillstack.desktop", false},
    // quillstack-cli watch's own, for KWin's window list.
    {"share/applications/app.quillstack.Quillstack.Recorder.desktop", false},
    {"share/metainfo/app.quillstack.Quillstack.metainfo.xml", false},
    {"share/icons/hicolor/scalable/apps/app.quillstack.Quillstack.svg", false},
    {"share/man/man1/quillstack.1.gz", false},
    {"share/man/man1/quillstack-cli.1.gz", false},
    // bash-completion loads a command's file by the command's name.
    {"share/bash-completion/completions/quillstack-cli", false},
    // Debian's zsh reads packaged completions from vendor-completions, not site-functions.
    {"share/zsh/vendor-completions/_quillstack-cli", false},
    {"share/fish/vendor_completions.d/quillstack-cli.fish", false},
};

class InstalledFileTest : public InstalledTree, public ::testing::WithParamInterface<InstalledFile> {};

// stat follows symbolic links, so a link to a regular file passes too and the mode examined is
// that of its target. The lookup is an ASSERT because the checks below would otherwise judge a
// zeroed struct.
TEST_P(InstalledFileTest, IsInPlaceWithItsMode) {
    fs::path path = usr(GetParam().path);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path << " is not installed";
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_GT(info.st_size, 0);
    // The execute bit for others stands for the whole mode: 0755 counts as executable, 0644 does
    // not, and a program installed as 0750 fails although its owner could run it.
    EXPECT_EQ((info.st_mode & S_IXOTH) != 0, GetParam().executable) << path;
    EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u) << path << " is writable by others";
    EXPECT_NE(info.st_mode & S_IROTH, 0u) << path << " is not readable by every user";
}

INSTANTIATE_TEST_SUITE_P(Layout, InstalledFileTest, ::testing::ValuesIn(kInstalledFiles), [](const auto& tested) {
    // gtest takes only letters, digits and underscores in a parameter's name, so
    // "bin/quillstack-cli" becomes "bin_quillstack_cli". The cast to unsigned char is needed
    // because isalnum is undefined for negative values.
    std::string name = tested.param.path;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// Width and height from a PNG's header chunk, or nothing when the file is no PNG.
std::optional<std::array<std::uint32_t, 2>> png_size(const fs::path& path) {
    std::string bytes = read_text(path);
    static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
    // A PNG starts with 8 signature bytes, then the first chunk's 4 length bytes and its type at
    // 12 to 15. Width follows at 16 and height at 20, so the last byte read is 23 and the size
    // check keeps every access in range.
    if (bytes.size() < 26 || !bytes.starts_with(kSignature) || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        // PNG numbers are stored high byte first: 00 00 01 00 gives 256. Without the cast the byte
        // 0x80 of a 128 pixel icon could be sign-extended and spoil the upper bits.
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return std::array<std::uint32_t, 2>{word(16), word(20)};
}

TEST_F(InstalledTree, IconHasEveryThemeSizeFrom16To512) {
    for (std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
        std::string folder = std::to_string(size) + "x" + std::to_string(size);
        fs::path png = usr("share/icons/hicolor/" + folder + "/apps/app.quillstack.Quillstack.png");
        // Adds the file's path to any failure in this round of the loop, since the comparisons
        // below print bare numbers.
        SCOPED_TRACE(png.string());
        auto dimensions = png_size(png);
        // The next lines dereference the optional, so this must stop the test; sizes later in the
        // list are then not looked at.
        ASSERT_TRUE(dimensions) << "missing or not a PNG";
        EXPECT_EQ((*dimensions)[0], size);
        EXPECT_EQ((*dimensions)[1], size);
    }
    std::string svg = read_text(usr("share/icons/hicolor/scalable/apps/app.quillstack.Quillstack.svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

// The [Desktop Entry] group as key → value.
std::map<std::string, std::string> desktop_entry(const fs::path& path) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(read_text(path));
    std::string line;
    // Lines before the first heading belong to no group and are dropped.
    bool in_group = false;
    while (std::getline(lines, line)) {
        if (line.starts_with('[')) {
            // Each heading switches the state, so keys of a later group such as a desktop action,
            // which may have an Exec of its own, cannot overwrite those of the main entry.
            in_group = line == "[Desktop Entry]";
            continue;
        }
        // The first '=' splits the line, so a value may contain more of them. Nothing is trimmed,
        // and a translated key keeps its suffix: "Comment[uk]=x" is stored under "Comment[uk]". If
        // a key is repeated the last one wins.
        auto equals = line.find('=');
        if (in_group && equals != std::string::npos && !line.starts_with('#'))
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

fs::path desktop_file() { return StagedInstall::get().usr / "share/applications/app.quillstack.Quillstack.desktop"; }
fs::path recorder_desktop_file() {
    return StagedInstall::get().usr / "share/applications/app.quillstack.Quillstack.Recorder.desktop";
}
fs::path metainfo_file() { return StagedInstall::get().usr / "share/metainfo/app.quillstack.Quillstack.metainfo.xml"; }

TEST_F(InstalledTree, DesktopEntryPassesDesktopFileValidate) {
    auto validator = find_program("desktop-file-validate");
    if (!validator) GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
    for (const fs::path& entry : {desktop_file(), recorder_desktop_file()}) {
        auto checked = run_process({*validator, entry.string()}, {});
        EXPECT_EQ(checked.status, 0) << entry << checked.out << checked.err;
        // The validator can print remarks and still exit with 0, so the status alone would let
        // them through.
        EXPECT_EQ(checked.out + checked.err, "") << entry << ": hints count as faults here";
    }
}

// KWin grants its window list to the program whose entry's Exec is that program's absolute path.
struct EntryProgram {
    // The entry is a file name under share/applications; exec is the complete expected value,
    // arguments included, with the path as it is after a real install and so without DESTDIR.
    const char* entry;
    const char* exec;
};

TEST_F(InstalledTree, DesktopEntriesStartTheInstalledProgramsByTheirFullPathAndAskForKWinsWindowList) {
    const EntryProgram entries[] = {
        {"app.quillstack.Quillstack.desktop", "/usr/bin/quillstack"},
        {"app.quillstack.Quillstack.Recorder.desktop", "/usr/bin/quillstack-cli watch"},
    };
    for (const auto& [entry, exec] : entries) {
        SCOPED_TRACE(entry);
        auto keys = desktop_entry(usr("share/applications/" + std::string(entry)));
        // operator[] yields an empty string for an absent key, so a missing entry fails the
        // comparison and shows as "".
        EXPECT_EQ(keys["Exec"], exec);
        // Cuts off the arguments: "/usr/bin/quillstack-cli watch" gives "/usr/bin/quillstack-cli".
        // With no space, find returns npos and the whole value stays.
        std::string program = keys["Exec"].substr(0, keys["Exec"].find(' '));
        // The leading slash has to go, because joining a path with an absolute one discards the
        // left side and the check would look at the host's own /usr/bin instead of the staged
        // root.
        EXPECT_TRUE(fs::exists(staged().root / program.substr(1))) << program << " is not installed";
        EXPECT_EQ(keys["X-KDE-Wayland-Interfaces"], "org_kde_plasma_window_management");
    }
    // The recorder has no window and is no menu entry of its own.
    EXPECT_EQ(desktop_entry(recorder_desktop_file())["NoDisplay"], "true");
}

TEST_F(InstalledTree, DesktopEntryStartsTheInstalledProgramWithItsIcon) {
    auto keys = desktop_entry(desktop_file());
    ASSERT_EQ(keys["Type"], "Application");
    fs::path program = keys["Exec"].substr(0, keys["Exec"].find(' '));
    // The entry must name the final location, while the file itself can only be found in the
    // staged tree; hence the folder is compared as text here and the file name is looked up under
    // the staged bin.
    EXPECT_EQ(program.parent_path(), "/usr/bin") << "Exec names '" << program << "', not the installed program";
    EXPECT_TRUE(fs::exists(usr("bin") / program.filename())) << program << " is not installed in bin";
    // Qt names a window's WM_CLASS instance after the program's file, which is how the desktop
    // matches a running window to this entry.
    EXPECT_EQ(keys["StartupWMClass"], program.filename());
    // The icon is given as a bare theme name without folder or extension, which lets the desktop
    // choose among the installed sizes; it therefore has to equal the base name of the icon files.
    EXPECT_EQ(keys["Icon"], kAppId) << "the icon is installed under the application's id";
    EXPECT_EQ(keys["Terminal"], "false");
    EXPECT_FALSE(keys["Categories"].empty());
}

TEST_F(InstalledTree, DesktopEntrySpeaksEnglishAndUkrainian) {
    auto keys = desktop_entry(desktop_file());
    for (std::string key : {"GenericName", "Comment", "Keywords"}) {
        EXPECT_FALSE(keys[key].empty()) << key;
        EXPECT_FALSE(keys[key + "[uk]"].empty()) << key << "[uk]";
        // Catches an English text copied into the Ukrainian key, which the two checks for
        // emptiness would accept.
        EXPECT_NE(keys[key], keys[key + "[uk]"]) << key << "[uk] is not translated";
    }
    // Several keywords, each ended by a semicolon.
    EXPECT_TRUE(keys["Keywords"].ends_with(';'));
    EXPECT_TRUE(keys["Keywords[uk]"].ends_with(';'));
}

TEST_F(InstalledTree, MetainfoPassesAppstreamcliValidate) {
    auto appstreamcli = find_program("appstreamcli");
    if (!appstreamcli) GTEST_SKIP() << "appstreamcli is not installed (Debian package appstream)";
    // Without network access the validator leaves web addresses unfetched, so the result does not
    // depend on a connection.
    auto file = run_process({*appstreamcli, "validate", "--no-net", "--explain", metainfo_file().string()}, {});
    EXPECT_EQ(file.status, 0) << file.out << file.err;
    // The tree check also reads the desktop entry the metainfo launches and its icon.
    auto tree = run_process({*appstreamcli, "validate-tree", "--no-net", "--explain", staged().root.string()}, {});
    EXPECT_EQ(tree.status, 0) << tree.out << tree.err;
}

TEST_F(InstalledTree, MetainfoNamesTheInstalledEntryProgramsAndThisVersion) {
    // The match results hold iterators into this string, so it must stay a named variable,
    // unchanged while they are in use.
    std::string xml = read_text(metainfo_file());
    std::smatch match;
    ASSERT_TRUE(std::regex_search(xml, match, std::regex("<id>([^<]+)</id>")));
    EXPECT_EQ(match[1].str(), kAppId);
    // The desktop id already ends in ".desktop", so the captured text is used as the file name as
    // it stands.
    ASSERT_TRUE(std::regex_search(xml, match, std::regex("<launchable type=\"desktop-id\">([^<]+)</launchable>")));
    EXPECT_TRUE(fs::exists(usr("share/applications/" + match[1].str()))) << match[1];

    // The iterator keeps a pointer to the regex, so this one must outlive the loop and cannot be
    // written as a temporary.
    std::regex binary("<binary>([^<]+)</binary>");
    int binaries = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), binary), end; it != end; ++it, ++binaries)
        EXPECT_TRUE(fs::exists(usr("bin/" + (*it)[1].str()))) << (*it)[1] << " is provided but not installed";
    // The loop passes when nothing matches at all; the count is what makes a missing element fail.
    EXPECT_EQ(binaries, 2) << "both programs are provided";

    // Releases are listed newest first; the newest is the one being installed.
    ASSERT_TRUE(std::regex_search(xml, match, std::regex("<release version=\"([^\"]+)\"")));
    EXPECT_EQ(match[1].str(), kProjectVersion);
    EXPECT_NE(xml.find("<content_rating type=\"oars-1.1\""), std::string::npos);
}

struct VersionCase {
    // Serves both as the file name under bin and as the first word expected in the output.
    const char* program;
};

class VersionTest : public InstalledTree, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, AnswersWithTheProjectVersionBeforeNeedingAnything) {
    // No display, no home, no data folder: --version must not depend on any of them.
    auto answered = run_process({usr(std::string("bin/") + GetParam().program).string(), "--version"},
                                {{"DISPLAY", std::nullopt},
                                 {"WAYLAND_DISPLAY", std::nullopt},
                                 {"HOME", std::nullopt},
                                 {"XDG_DATA_HOME", std::nullopt},
                                 {"XDG_CONFIG_HOME", std::nullopt}});
    EXPECT_EQ(answered.status, 0) << answered.err;
    // The whole output is compared, final newline included, so one more line on standard output
    // fails as well.
    EXPECT_EQ(answered.out, std::string(GetParam().program) + " " + std::string(kProjectVersion) + "\n");
    EXPECT_EQ(answered.err, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionTest,
                         ::testing::Values(VersionCase{"quillstack"}, VersionCase{"quillstack-cli"}),
                         [](const auto& tested) {
                             return std::string(tested.param.program) == "quillstack" ? "App" : "Cli";
                         });

struct PrefixCase {
    const char* prefix;
    const char* zsh_folder;
};

// Not built on InstalledTree, because the shared installation knows only the prefix /usr; each
// case here installs the build again into a folder of its own.
class PrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixTest, CompletionsGoWhereThatSystemsShellsLook) {
    TempDir destdir;
    auto installed = install_build(destdir.path(), GetParam().prefix);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    // relative_path drops the leading slash, so "/usr/local" lands in destdir/usr/local/share.
    // Joined as an absolute path, the prefix would replace destdir and the checks would read the
    // host's folders.
    fs::path share = destdir.path() / fs::path(GetParam().prefix).relative_path() / "share";
    EXPECT_TRUE(fs::exists(share / GetParam().zsh_folder / "_quillstack-cli")) << "\n" << installed.out;
    EXPECT_TRUE(fs::exists(share / "bash-completion/completions/quillstack-cli"));
    EXPECT_TRUE(fs::exists(share / "fish/vendor_completions.d/quillstack-cli.fish"));
}

// zsh's fpath on Debian: /usr/local/share/zsh/site-functions, /usr/share/zsh/vendor-completions.
INSTANTIATE_TEST_SUITE_P(Prefixes, PrefixTest,
                         ::testing::Values(PrefixCase{"/usr", "zsh/vendor-completions"},
                                           PrefixCase{"/usr/local", "zsh/site-functions"}),
                         [](const auto& tested) {
                             return std::string(tested.param.prefix) == "/usr" ? "Usr" : "UsrLocal";
                         });

}  // namespace
}  // namespace quill::test

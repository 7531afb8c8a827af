#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/xdg/ini_user_defaults.h"
#include "support/bounded.h"
#include "support/temp_dir.h"

namespace quill::platform::xdg {
namespace {

using Strings = std::vector<std::string>;

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void write_file(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

ino_t inode(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return info.st_ino;
}

TEST(IniValues, EveryKindOfValueReadsBackAsWritten) {
    const DefaultsValue values[] = {
        true,
        false,
        std::string(),
        std::string("dark"),
        std::string("  padded  "),
        std::string(R"(quote " and \ back)"),
        std::string("line\nbreak\ttab\rreturn\x01\x7f"),
        std::string("= # ; [x] ( ) ,"),
        std::string("true"),
        std::string("Пробіл ⌘"),
        Strings{},
        Strings{"uk"},
        Strings{"en", "", "a, \"b\" )", "в"},
    };
    for (const DefaultsValue& value : values) {
        std::string text = format_ini_value(value);
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_EQ(parse_ini_value(text), value) << text;
    }
}

TEST(IniValues, HandWrittenTextsAreReadLeniently) {
    EXPECT_EQ(parse_ini_value("dark"), DefaultsValue(std::string("dark")));
    EXPECT_EQ(parse_ini_value("  Dark  "), DefaultsValue(std::string("Dark")));
    EXPECT_EQ(parse_ini_value("(\"uk\",\"en\")"), DefaultsValue(Strings{"uk", "en"}));
    EXPECT_EQ(parse_ini_value("( )"), DefaultsValue(Strings{}));
    EXPECT_EQ(parse_ini_value(R"("a\x41")"), DefaultsValue(std::string("aA")));
    for (std::string_view malformed :
         {R"("open)", R"("bad \q")", R"("a" b)", R"(("a")", R"(("a" "b"))", R"((a))", R"(("a",))", R"(("a") x)"})
        EXPECT_EQ(parse_ini_value(malformed), std::nullopt) << malformed;
}

class IniFile : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir_ / "config/Quillstack/defaults.ini"; }
    test::TempDir dir_;
};

TEST_F(IniFile, ValuesSurviveReopening) {
    {
        IniUserDefaults defaults(file());
        EXPECT_FALSE(defaults.contains("QuillstackTheme"));
        ASSERT_TRUE(defaults.set("AppleLanguages", Strings{"uk"}));
        ASSERT_TRUE(defaults.set("QuillstackTheme", std::string("dark")));
        ASSERT_TRUE(defaults.set("QuillstackMigratedAppearance", true));
        ASSERT_TRUE(defaults.set("QuillstackTheme", std::string("light")));
        EXPECT_EQ(defaults.string("QuillstackTheme"), "light");
    }
    IniUserDefaults reopened(file());
    EXPECT_EQ(reopened.string_list("AppleLanguages"), Strings{"uk"});
    EXPECT_EQ(reopened.string("QuillstackTheme"), "light");
    EXPECT_EQ(reopened.boolean("QuillstackMigratedAppearance"), true);
    EXPECT_EQ(reopened.string("AppleLanguages"), std::nullopt);

    ASSERT_TRUE(reopened.remove("QuillstackTheme"));
    ASSERT_TRUE(reopened.remove("NeverThere"));
    EXPECT_FALSE(IniUserDefaults(file()).contains("QuillstackTheme"));
    EXPECT_EQ(read_file(file()),
              "# Quillstack's settings. Strings are quoted; lists are in parentheses.\n"
              "[Quillstack]\n"
              "AppleLanguages = (\"uk\")\n"
              "QuillstackMigratedAppearance = true\n");
}

TEST_F(IniFile, IsReplacedWholeAndPrivately) {
    ::umask(0);
    IniUserDefaults defaults(file());
    ASSERT_TRUE(defaults.set("QuillstackTheme", std::string("dark")));
    ::umask(022);
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A reader that has the old file open keeps seeing all of it.
    std::string old_text = read_file(file());
    int reader = ::open(file().c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ino_t before = inode(file());
    ASSERT_TRUE(defaults.set("QuillstackTheme", std::string("light")));
    EXPECT_NE(inode(file()), before);
    std::string seen(old_text.size() + 10, '\0');
    ssize_t count = ::pread(reader, seen.data(), seen.size(), 0);
    ::close(reader);
    ASSERT_GE(count, 0);
    seen.resize(static_cast<std::size_t>(count));
    EXPECT_EQ(seen, old_text);

    // No temporary file is left behind; an unchanged value is not rewritten.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, Strings{"defaults.ini"});
    ino_t settled = inode(file());
    ASSERT_TRUE(defaults.set("QuillstackTheme", std::string("light")));
    ASSERT_TRUE(defaults.remove("AppleLanguages"));
    EXPECT_EQ(inode(file()), settled);
}

TEST_F(IniFile, HandEditedContentAndOtherWritersSurviveAWrite) {
    write_file(file(),
               "; edited by hand\n"
               "stray = before any section\n"
               "[Other]\n"
               "keep = \"me\"\n"
               "[Quillstack]\n"
               "QuillstackTheme=dark\n"
               "  Broken = \"unterminated\n"
               "QuillstackTheme = Dark\n"
               "[Quillstack]\n"
               "AppleLanguages = (\"en\")\n");
    IniUserDefaults first(file());
    IniUserDefaults second(file());
    // The later of two equal keys wins; sections of one name are one section.
    EXPECT_EQ(first.string("QuillstackTheme"), "Dark");
    EXPECT_EQ(first.string_list("AppleLanguages"), Strings{"en"});
    EXPECT_FALSE(first.contains("Broken"));
    EXPECT_FALSE(first.contains("stray"));
    EXPECT_FALSE(first.contains("keep"));

    ASSERT_TRUE(first.set("QuillstackTheme", std::string("light")));
    ASSERT_TRUE(second.set("QuillstackMigratedAppearance", true));

    IniUserDefaults reopened(file());
    EXPECT_EQ(reopened.string("QuillstackTheme"), "light");
    EXPECT_EQ(reopened.boolean("QuillstackMigratedAppearance"), true);
    EXPECT_EQ(reopened.string_list("AppleLanguages"), Strings{"en"});
    std::string text = read_file(file());
    EXPECT_NE(text.find("[Other]\nkeep = \"me\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Broken = \"unterminated\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("QuillstackTheme = Dark"), std::string::npos) << text;
}

TEST_F(IniFile, AnUnreadableFileReadsEmptyAndIsNeverOverwritten) {
    // A folder where the file should be cannot be read as one.
    std::filesystem::create_directories(file());
    IniUserDefaults defaults(file());
    EXPECT_FALSE(defaults.contains("QuillstackTheme"));
    EXPECT_FALSE(defaults.set("QuillstackTheme", std::string("dark")));
    EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST_F(IniFile, NoPipeDeviceOrHugeFileIsReadAndNoneIsReplaced) {
    auto folder = file().parent_path();
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "zero");
    std::ofstream(folder / "huge") << "[Quillstack]\nQuillstackTheme = \"dark\"\n" << std::string(1 << 20, '#');
    for (const char* name : {"pipe", "zero", "huge"}) {
        test::expect_bounded([&] {
            IniUserDefaults defaults(folder / name);
            return !defaults.contains("QuillstackTheme") && !defaults.set("QuillstackTheme", std::string("light"));
        });
    }
    EXPECT_EQ(std::filesystem::status(folder / "pipe").type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "zero"));
}

TEST_F(IniFile, ALinkToARealFileIsFollowed) {
    // Settings kept in a folder of dotfiles and linked into place.
    auto real = dir_ / "dotfiles/defaults.ini";
    std::filesystem::create_directories(real.parent_path());
    std::ofstream(real) << "[Quillstack]\nQuillstackTheme = \"dark\"\n";
    std::filesystem::create_directories(file().parent_path());
    std::filesystem::create_symlink(real, file());
    EXPECT_EQ(IniUserDefaults(file()).string("QuillstackTheme"), "dark");
}

// A write goes through the link to the dotfiles' copy; the link stays a link, also when it
// is relative and leads through a second link.
TEST_F(IniFile, AWriteGoesThroughTheLinkToItsTarget) {
    auto real = dir_ / "dotfiles/quillstack/defaults.ini";
    std::filesystem::create_directories(real.parent_path());
    write_file(real, "[Quillstack]\nQuillstackTheme = \"dark\"\n");
    std::filesystem::create_symlink("quillstack/defaults.ini", dir_ / "dotfiles/current.ini");
    std::filesystem::create_directories(file().parent_path());
    std::filesystem::create_symlink(dir_ / "dotfiles/current.ini", file());
    ino_t before = inode(real);

    IniUserDefaults defaults(file());
    ASSERT_TRUE(defaults.set("QuillstackMigratedAppearance", true));
    EXPECT_TRUE(std::filesystem::is_symlink(file())) << "the link was replaced by a file";
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "dotfiles/current.ini"));
    EXPECT_NE(inode(real), before);
    IniUserDefaults reopened(real);
    EXPECT_EQ(reopened.string("QuillstackTheme"), "dark");
    EXPECT_EQ(reopened.boolean("QuillstackMigratedAppearance"), true);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(real.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, Strings{"defaults.ini"}) << "a temporary file is left beside the target";
}

// Whatever else sits at the settings' place (notes, a binary, a file of another format) is
// not a settings file: it stays as it is and the write says why.
TEST_F(IniFile, AFileThatIsNoSettingsFileIsNeverReplaced) {
    const std::string texts[] = {
        "Shopping list\n- milk\n- bread\n",
        std::string("\x7f"
                    "ELF\0\0\x01",
                    7) +
            std::string(900 * 1024, 'x'),
        "[Quillstack]\nQuillstackTheme = \"dark\"\nand a line of prose\n",
    };
    for (const std::string& text : texts) {
        write_file(file(), text);
        ino_t before = inode(file());
        IniUserDefaults defaults(file());
        auto written = defaults.set("QuillstackTheme", std::string("light"));
        ASSERT_FALSE(written) << text.substr(0, 20);
        EXPECT_NE(written.error().message().find("not a settings file"), std::string::npos)
            << written.error().message();
        EXPECT_EQ(read_file(file()), text);
        EXPECT_EQ(inode(file()), before);
    }
}

// Before and after one write: only the written key's lines change.
struct Rewrite {
    const char* what;
    std::string before;
    const char* key;
    std::optional<std::string> value;  // none: removed
    std::string after;
};

const Rewrite kRewrites[] = {
    {"a comment and lines before the first section stay",
     "# my settings, by hand\n"
     "; another comment\n"
     "stray = before any section\n"
     "\n"
     "[Quillstack]\n"
     "QuillstackTheme = \"dark\"\n",
     "QuillstackTheme", "\"light\"",
     "# my settings, by hand\n"
     "; another comment\n"
     "stray = before any section\n"
     "\n"
     "[Quillstack]\n"
     "QuillstackTheme = \"light\"\n"},
    {"the key's own spacing and indentation stay",
     "[Quillstack]\n"
     "  QuillstackTheme=dark\n"
     "AppleLanguages\t=\t(\"en\")\n",
     "AppleLanguages", "(\"uk\")",
     "[Quillstack]\n"
     "  QuillstackTheme=dark\n"
     "AppleLanguages\t=\t(\"uk\")\n"},
    {"a new key ends its section, before the next section's comment",
     "[Quillstack]\n"
     "QuillstackTheme = \"dark\"\n"
     "\n"
     "# the editor's own\n"
     "[Other]\n"
     "keep = 1\n",
     "QuillstackMigratedAppearance", "true",
     "[Quillstack]\n"
     "QuillstackTheme = \"dark\"\n"
     "QuillstackMigratedAppearance = true\n"
     "\n"
     "# the editor's own\n"
     "[Other]\n"
     "keep = 1\n"},
    {"a new key goes into the last block of a section written twice",
     "[Quillstack]\n"
     "a = 1\n"
     "[Other]\n"
     "b = 2\n"
     "[ Quillstack ]\n"
     "c = 3\n",
     "d", "4",
     "[Quillstack]\n"
     "a = 1\n"
     "[Other]\n"
     "b = 2\n"
     "[ Quillstack ]\n"
     "c = 3\n"
     "d = 4\n"},
    {"an empty section takes the key after its heading",
     "[Quillstack]\n"
     "\n"
     "[Other]\n",
     "a", "1",
     "[Quillstack]\n"
     "a = 1\n"
     "\n"
     "[Other]\n"},
    {"later lines of the key would shadow the first and go",
     "[Quillstack]\n"
     "QuillstackTheme = dark\n"
     "# keep\n"
     "QuillstackTheme = Dark\n"
     "[Quillstack]\n"
     "QuillstackTheme = x\n",
     "QuillstackTheme", "\"light\"",
     "[Quillstack]\n"
     "QuillstackTheme = \"light\"\n"
     "# keep\n"
     "[Quillstack]\n"},
    {"the same key in another section is another key",
     "[Other]\n"
     "QuillstackTheme = mine\n"
     "[Quillstack]\n",
     "QuillstackTheme", "\"dark\"",
     "[Other]\n"
     "QuillstackTheme = mine\n"
     "[Quillstack]\n"
     "QuillstackTheme = \"dark\"\n"},
    {"a removal takes only the key's lines",
     "# top\n"
     "[Quillstack]\n"
     "# about the theme\n"
     "QuillstackTheme = \"dark\"\n"
     "unknown = kept\n"
     "\n"
     "[Other]\n"
     "QuillstackTheme = 1\n",
     "QuillstackTheme", std::nullopt,
     "# top\n"
     "[Quillstack]\n"
     "# about the theme\n"
     "unknown = kept\n"
     "\n"
     "[Other]\n"
     "QuillstackTheme = 1\n"},
    {"a file without the section gets it at the end, after a blank line",
     "# dotfiles\n"
     "[Other]\n"
     "keep = 1",
     "a", "1",
     "# dotfiles\n"
     "[Other]\n"
     "keep = 1\n"
     "\n"
     "[Quillstack]\n"
     "a = 1\n"},
    {"a file ending in a blank line gets no second one",
     "[Other]\n"
     "keep = 1\n"
     "\n",
     "a", "1",
     "[Other]\n"
     "keep = 1\n"
     "\n"
     "[Quillstack]\n"
     "a = 1\n"},
    {"a last line without its line break keeps none when changed",
     "[Quillstack]\n"
     "a = 1",
     "a", "2",
     "[Quillstack]\n"
     "a = 2"},
    {"a new key after a last line without a line break",
     "[Quillstack]\n"
     "a = 1",
     "b", "2",
     "[Quillstack]\n"
     "a = 1\n"
     "b = 2\n"},
    {"CRLF lines stay CRLF, the new line too",
     "[Quillstack]\r\n"
     "a = 1\r\n"
     "\r\n"
     "[Other]\r\n",
     "b", "2",
     "[Quillstack]\r\n"
     "a = 1\r\n"
     "b = 2\r\n"
     "\r\n"
     "[Other]\r\n"},
    {"a changed CRLF line keeps its line break",
     "[Quillstack]\r\n"
     "a = 1\r\n",
     "a", "2",
     "[Quillstack]\r\n"
     "a = 2\r\n"},
    {"an unterminated value is another key's line and stays",
     "[Quillstack]\n"
     "  Broken = \"unterminated\n"
     "QuillstackTheme = dark\n",
     "QuillstackTheme", "\"light\"",
     "[Quillstack]\n"
     "  Broken = \"unterminated\n"
     "QuillstackTheme = \"light\"\n"},
    {"an empty text", "", "a", "1",
     "[Quillstack]\n"
     "a = 1\n"},
};

TEST(IniRewrite, OnlyTheWrittenKeysLinesChange) {
    for (const Rewrite& rewrite : kRewrites) {
        EXPECT_EQ(rewrite_ini_entry(rewrite.before, "Quillstack", rewrite.key, rewrite.value), rewrite.after)
            << rewrite.what;
        // What the rewrite left reads as the change made.
        IniDocument read = IniDocument::parse(rewrite.after);
        const IniDocument::Section* section = nullptr;
        for (const auto& each : read.sections)
            if (each.name == "Quillstack") section = &each;
        ASSERT_NE(section, nullptr) << rewrite.what;
        std::vector<std::string> values;
        for (const auto& [key, value] : section->entries)
            if (key == rewrite.key) values.push_back(value);
        EXPECT_EQ(values, rewrite.value ? Strings{*rewrite.value} : Strings{}) << rewrite.what;
    }
}

// Through the file, a link to it and both writes of the program: the user's lines survive.
TEST_F(IniFile, AWriteThroughALinkKeepsTheUsersLines) {
    auto real = dir_ / "dotfiles/defaults.ini";
    const std::string before =
        "# Quillstack, synced with my dotfiles\n"
        "; do not edit on the work laptop\n"
        "\n"
        "[Quillstack]\n"
        "# dark at night\n"
        "QuillstackTheme=\"dark\"\n"
        "QuillstackFuture = (\"kept\")\n"
        "\n"
        "[Other]\n"
        "keep = me\n";
    write_file(real, before);
    std::filesystem::create_directories(file().parent_path());
    std::filesystem::create_symlink(real, file());

    IniUserDefaults defaults(file());
    ASSERT_TRUE(defaults.set("QuillstackTheme", std::string("light")));
    ASSERT_TRUE(defaults.set("AppleLanguages", Strings{"uk"}));
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(read_file(real),
              "# Quillstack, synced with my dotfiles\n"
              "; do not edit on the work laptop\n"
              "\n"
              "[Quillstack]\n"
              "# dark at night\n"
              "QuillstackTheme=\"light\"\n"
              "QuillstackFuture = (\"kept\")\n"
              "AppleLanguages = (\"uk\")\n"
              "\n"
              "[Other]\n"
              "keep = me\n");
    ASSERT_TRUE(defaults.remove("AppleLanguages"));
    ASSERT_TRUE(defaults.set("QuillstackTheme", std::string("dark")));
    EXPECT_EQ(read_file(real), before);
}

TEST(DefaultsFile, FollowsTheXdgConfigurationFolder) {
    using Env = std::map<std::string, std::string>;
    auto path = [](Env env) {
        return defaults_file([&](const char* name) -> std::optional<std::string> {
            auto found = env.find(name);
            if (found == env.end()) return std::nullopt;
            return found->second;
        });
    };
    EXPECT_EQ(path({{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}}).value(),
              std::filesystem::path("/x/conf/Quillstack/defaults.ini"));
    EXPECT_EQ(path({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}).value(),
              std::filesystem::path("/home/u/.config/Quillstack/defaults.ini"));
    EXPECT_EQ(path({{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}).value(),
              std::filesystem::path("/home/u/.config/Quillstack/defaults.ini"));
    EXPECT_FALSE(path({}));
}

}  // namespace
}  // namespace quill::platform::xdg

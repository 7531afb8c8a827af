// The installed manual pages as man shows them: found, free of formatting warnings, and
// documenting every command of quillstack-cli and every option, file and environment variable the
// README names.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "install/install_support.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

class ManPages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StagedInstall::get().ok()) << StagedInstall::get().outcome.err;
        man_ = find_program("man");
        if (!man_) GTEST_SKIP() << "man is not installed (Debian package man-db)";
    }

    static fs::path page_file(const std::string& page) {
        return StagedInstall::get().usr / "share/man/man1" / (page + ".1.gz");
    }

    // The page as man formats it, on lines wide enough that nothing is broken or hyphenated.
    Finished render(const std::string& page) {
        return run_process({*man_, "--warnings", "-l", page_file(page).string()},
                           {{"MANWIDTH", "1000"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}, {"LC_ALL", "C.UTF-8"}});
    }

    std::string text(const std::string& page) { return render(page).out; }

    std::optional<std::string> man_;
};

// The lines of one section of a formatted page ("COMMANDS"), up to the next heading.
std::vector<std::string> section(const std::string& page_text, const std::string& heading) {
    std::vector<std::string> lines;
    std::istringstream in(page_text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        bool is_heading = !line.empty() && line.front() != ' ';
        if (is_heading) {
            inside = line == heading;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

std::string cli_help() {
    return run_process({(StagedInstall::get().usr / "bin/quillstack-cli").string(), "--help"}, {}).out;
}

class ManPageTest : public ManPages, public ::testing::WithParamInterface<const char*> {};

TEST_P(ManPageTest, ManFindsItUnderThePrefix) {
    fs::path manual = StagedInstall::get().usr / "share/man";
    auto found = run_process({*man_, "-M", manual.string(), "-w", GetParam()}, {});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, page_file(GetParam()).string() + "\n");
}

TEST_P(ManPageTest, FormatsWithoutWarningsAndCarriesTheVersion) {
    auto rendered = render(GetParam());
    EXPECT_EQ(rendered.status, 0);
    EXPECT_EQ(rendered.err, "");
    EXPECT_NE(rendered.out.find("Quillstack " + std::string(kProjectVersion)), std::string::npos);
    EXPECT_FALSE(section(rendered.out, "NAME").empty());
    EXPECT_FALSE(section(rendered.out, "SYNOPSIS").empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPageTest, ::testing::Values("quillstack", "quillstack-cli"),
                         [](const auto& tested) { return std::string(tested.param) == "quillstack" ? "App" : "Cli"; });

TEST_F(ManPages, CliPageDocumentsExactlyTheCommandsTheToolHas) {
    std::set<std::string> documented;
    for (const std::string& line : section(text("quillstack-cli"), "COMMANDS")) {
        // An entry starts at the section's indent; its description is indented further.
        static const std::regex entry("^ {7}([a-z][a-z-]*)\\b.*");
        std::smatch match;
        if (std::regex_match(line, match, entry)) documented.insert(match[1]);
    }
    std::set<std::string> commands;
    for (const CliCommand& command : cli_commands(cli_help())) commands.insert(command.name);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(documented, commands);
}

TEST_F(ManPages, CliPageNamesEveryOptionOfEveryCommand) {
    std::string page = text("quillstack-cli");
    for (const CliCommand& command : cli_commands(cli_help()))
        for (const std::string& option : command.options)
            EXPECT_NE(page.find(option), std::string::npos) << command.name << ' ' << option;
    for (const char* option : {"--data-dir", "--json", "--help", "--version"})
        EXPECT_NE(page.find(option), std::string::npos) << option;
}

// What the README names in `code`: options, environment variables and, in its section on where
// things live, file names.
struct ReadmeNames {
    std::set<std::string> options;
    std::set<std::string> variables;
    std::set<std::string> files;
};

ReadmeNames readme_names(const std::string& readme, const std::set<std::string>& placeholders) {
    ReadmeNames names;
    std::string current_section;
    std::istringstream lines(readme);
    std::string line;
    static const std::regex code("`([^`]+)`");
    static const std::regex option("(^|[^a-z-])(--[a-z][a-z-]*)");
    static const std::regex variable("\\$([A-Z][A-Z0-9_]*)");
    static const std::regex bare_variable("^[A-Z][A-Z0-9_]*$");
    // Sections on building and installing, whose options belong to the scripts and the build tools.
    static const std::set<std::string> kBuildSections = {"Install", "Two commands", "Layout", "Performance"};
    while (std::getline(lines, line)) {
        if (line.starts_with("## ")) current_section = line.substr(3);
        if (kBuildSections.contains(current_section)) continue;
        for (std::sregex_iterator it(line.begin(), line.end(), code), end; it != end; ++it) {
            std::string span = (*it)[1];
            for (std::sregex_iterator o(span.begin(), span.end(), option); o != end; ++o) names.options.insert((*o)[2]);
            for (std::sregex_iterator v(span.begin(), span.end(), variable); v != end; ++v)
                names.variables.insert((*v)[1]);
            // A lone upper-case word is a variable unless the tool's usage has it as a placeholder.
            if (std::regex_match(span, bare_variable) && !placeholders.contains(span)) names.variables.insert(span);
            if (current_section == "Where things live" && !span.starts_with("-")) {
                std::string file = fs::path(span).filename().string();
                if (file.find('.') != std::string::npos && !file.starts_with('.')) names.files.insert(file);
            }
        }
    }
    return names;
}

TEST_F(ManPages, PagesDocumentWhatTheReadmeNames) {
    std::string help = cli_help();
    std::set<std::string> placeholders;
    static const std::regex word("[A-Z][A-Z0-9_]*");
    for (std::sregex_iterator it(help.begin(), help.end(), word), end; it != end; ++it) placeholders.insert(it->str());

    auto names = readme_names(read_text(kSourceDir / "README.md"), placeholders);
    ASSERT_FALSE(names.options.empty());
    ASSERT_FALSE(names.variables.empty());
    ASSERT_FALSE(names.files.empty());
    std::string pages = text("quillstack") + text("quillstack-cli");
    auto joined = [&](const std::string& heading) {
        std::string lines;
        for (const char* page : {"quillstack", "quillstack-cli"})
            for (const std::string& line : section(text(page), heading)) lines += line + "\n";
        return lines;
    };
    std::string environment = joined("ENVIRONMENT");
    std::string files = joined("FILES");
    for (const auto& option : names.options) EXPECT_NE(pages.find(option), std::string::npos) << option;
    for (const auto& variable : names.variables) {
        // Listed as an entry of its own, not only mentioned.
        std::regex entry("(^|\n) {7}" + variable + "(\\s|$)");
        EXPECT_TRUE(std::regex_search(environment, entry)) << "environment variable " << variable;
    }
    for (const auto& file : names.files) EXPECT_NE(files.find(file), std::string::npos) << "file " << file;
}

}  // namespace
}  // namespace quill::test

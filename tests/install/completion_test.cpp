// The installed completions of quillstack-cli in bash, zsh and fish, each loaded by its shell from
// the staged installation and asked for the candidates of the same command lines; the installed
// quillstack-cli is on PATH, so candidates read from the history come from the real tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "install/install_support.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;
using Candidates = std::set<std::string>;
using Environment = std::map<std::string, std::optional<std::string>>;

struct Shell {
    const char* name;
    // Runs the shell's completion for each line; prints each line's candidates one a line, ended
    // by a line holding only the byte 0x1e.
    std::function<Finished(const fs::path& usr, const std::vector<std::string>& lines, const Environment& env)>
        complete;
};

const fs::path kZshHarness = fs::path(QUILLSTACK_INSTALL_TESTS) / "zsh-complete.zsh";

std::vector<std::string> with_lines(std::vector<std::string> argv, const std::vector<std::string>& lines) {
    argv.insert(argv.end(), lines.begin(), lines.end());
    return argv;
}

Finished complete_in_bash(const fs::path& usr, const std::vector<std::string>& lines, const Environment& env) {
    std::string script =
        "source \"$1\"; shift; for line; do COMP_LINE=$line; COMP_POINT=${#line}; "
        "_quillstack_cli; printf '%s\\n' \"${COMPREPLY[@]}\" $'\\x1e'; done";
    return run_process(with_lines({*find_program("bash"), "--norc", "--noprofile", "-c", script, "bash",
                                   (usr / "share/bash-completion/completions/quillstack-cli").string()},
                                  lines),
                       env);
}

Finished complete_in_zsh(const fs::path& usr, const std::vector<std::string>& lines, const Environment& env) {
    return run_process(
        with_lines({*find_program("zsh"), "-f", kZshHarness.string(), (usr / "share/zsh/vendor-completions").string()},
                   lines),
        env);
}

Finished complete_in_fish(const fs::path& usr, const std::vector<std::string>& lines, const Environment& env) {
    // fish prints "candidate<TAB>description"; the description is cut off later.
    std::string script = "source $argv[1]; for line in $argv[2..-1]; complete -C $line; printf '\\x1e\\n'; end";
    return run_process(with_lines({*find_program("fish"), "--no-config", "-c", script,
                                   (usr / "share/fish/vendor_completions.d/quillstack-cli.fish").string()},
                                  lines),
                       env);
}

void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.name; }

const Shell kShells[] = {
    {"bash", complete_in_bash},
    {"zsh", complete_in_zsh},
    {"fish", complete_in_fish},
};

// Shells differ in how much of a word with '=' they hand back (bash breaks words at '=', zsh adds
// the '=' as a suffix, fish returns the whole word): compare the part after the word's last '=',
// or, while the word has none, the part before a candidate's '='.
Candidates normalised(const std::vector<std::string>& printed, const std::string& line) {
    std::string word = line.substr(line.find_last_of(' ') + 1);
    Candidates candidates;
    for (std::string candidate : printed) {
        candidate = candidate.substr(0, candidate.find('\t'));
        if (candidate.empty()) continue;
        if (word.find('=') != std::string::npos)
            candidate = candidate.substr(candidate.find_last_of('=') + 1);
        else
            candidate = candidate.substr(0, candidate.find('='));
        candidates.insert(candidate);
    }
    return candidates;
}

// The candidates of each line, in the order of the lines.
std::vector<std::vector<std::string>> split_answers(const std::string& printed) {
    std::vector<std::vector<std::string>> answers(1);
    std::istringstream in(printed);
    for (std::string line; std::getline(in, line);) {
        if (line == "\x1e")
            answers.emplace_back();
        else
            answers.back().push_back(line);
    }
    answers.pop_back();
    return answers;
}

struct CompletionCase {
    std::string line;
    Candidates expected;
};

class CompletionTest : public ::testing::TestWithParam<Shell> {
protected:
    void SetUp() override {
        ASSERT_TRUE(staged().ok()) << staged().outcome.err;
        if (!find_program(GetParam().name))
            GTEST_SKIP() << GetParam().name << " is not installed (Debian package " << GetParam().name << ")";
        env_ = {{"PATH", (staged().usr / "bin").string() + ":" + std::getenv("PATH")},
                {"HOME", home_.path().string()},
                {"XDG_DATA_HOME", (home_ / "data").string()},
                {"XDG_CONFIG_HOME", (home_ / "config").string()}};
    }

    static const StagedInstall& staged() { return StagedInstall::get(); }

    Finished cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), (staged().usr / "bin/quillstack-cli").string());
        return run_process(std::move(arguments), env_);
    }

    std::vector<Candidates> complete(const std::vector<std::string>& lines) {
        auto finished = GetParam().complete(staged().usr, lines, env_);
        EXPECT_EQ(finished.status, 0) << finished.err;
        auto answers = split_answers(finished.out);
        EXPECT_EQ(answers.size(), lines.size()) << finished.out << finished.err;
        answers.resize(lines.size());
        std::vector<Candidates> candidates;
        for (std::size_t i = 0; i < lines.size(); ++i) candidates.push_back(normalised(answers[i], lines[i]));
        return candidates;
    }

    TempDir home_;
    Environment env_;
};

TEST_P(CompletionTest, OffersTheToolsCommandsOptionsAndValues) {
    // A history of its own with one space added to the built-in ones.
    fs::path history = home_ / "history";
    ASSERT_EQ(cli({"--data-dir", history.string(), "space-add", "Reading list"}).status, 0);
    Candidates spaces;
    std::istringstream listed(cli({"--data-dir", history.string(), "spaces"}).out);
    for (std::string line; std::getline(listed, line);) spaces.insert(line.substr(0, line.find('\t')));
    ASSERT_GE(spaces.size(), 4u);

    auto commands = cli_commands(cli({"--help"}).out);
    ASSERT_FALSE(commands.empty());
    Candidates names, spaced;
    for (const auto& command : commands) {
        names.insert(command.name);
        if (command.name.starts_with("sp")) spaced.insert(command.name);
    }

    std::vector<CompletionCase> cases = {
        {"quillstack-cli ", names},
        {"quillstack-cli sp", spaced},
        {"quillstack-cli --", {"--data-dir", "--help", "--version"}},
        {"quillstack-cli list --kind ", {"text", "rich", "url", "color", "image", "video", "file"}},
        {"quillstack-cli list --period ", {"0", "1", "2", "3", "4"}},
        {"quillstack-cli prefs ", {"reset", "set"}},
        {"quillstack-cli prefs set copy_only=", {"true", "false"}},
        {"quillstack-cli --data-dir " + history.string() + " pin 12 ", spaces},
        {"quillstack-cli --data-dir=" + history.string() + " space-delete ", spaces},
        {"quillstack-cli --data-dir " + history.string() + " list --space ", spaces},
    };
    for (const auto& command : commands) {
        // After a command: its own options, and the two every command takes.
        Candidates options(command.options.begin(), command.options.end());
        options.insert({"--json", "--help"});
        cases.push_back({"quillstack-cli " + command.name + " --", options});
    }

    std::vector<std::string> lines;
    for (const auto& tested : cases) lines.push_back(tested.line);
    auto offered = complete(lines);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(offered[i], cases[i].expected) << cases[i].line;
}

TEST_P(CompletionTest, OffersEveryHistorySettingAfterPrefsSet) {
    std::string shown = cli({"--data-dir", (home_ / "history").string(), "prefs"}).out;
    Candidates fields;
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);) fields.insert(line.substr(0, line.find('=')));
    ASSERT_GE(fields.size(), 9u);
    EXPECT_EQ(complete({"quillstack-cli prefs set "}).front(), fields);
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionTest, ::testing::ValuesIn(kShells),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace quill::test

#pragma once

// quillstack-cli run as a script would run it, over a history in a temporary folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "store/database.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quill::test {

class Cli : public ::testing::Test {
protected:
    Finished run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {QUILLSTACK_CLI, "--data-dir", (dir / "data").string()});
        return run_process(arguments, {{"HOME", dir.path().string()}, {"XDG_DATA_HOME", std::nullopt}});
    }

    // Runs the command through `sh -c script`, in which "$@" is the whole command line: for
    // resource limits and redirections.
    Finished run_in_shell(const std::string& script, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(),
                         {"/bin/sh", "-c", script, "sh", QUILLSTACK_CLI, "--data-dir", (dir / "data").string()});
        return run_process(arguments, {{"HOME", dir.path().string()}, {"XDG_DATA_HOME", std::nullopt}});
    }

    // Runs a command that must succeed.
    std::string ok(std::vector<std::string> arguments) {
        auto finished = run(arguments);
        EXPECT_EQ(finished.status, 0) << finished.err;
        EXPECT_EQ(finished.err, "");
        return finished.out;
    }

    nlohmann::json ok_json(std::vector<std::string> arguments) {
        arguments.push_back("--json");
        std::string out = ok(arguments);
        return nlohmann::json::parse(out, nullptr, false);
    }

    std::int64_t add_text(const std::string& text, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"add"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"--item", "--rep", "public.utf8-plain-text=" + text});
        std::string out = ok(arguments);
        EXPECT_TRUE(out.starts_with("saved ")) << out;
        return out.starts_with("saved ") ? std::stoll(out.substr(6)) : -1;
    }

    std::string write_file(const std::string& name, const std::string& bytes) {
        auto path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // A failure: status 1, "Error: " and the message, and a usage line exactly when asked.
    void expect_error(const std::vector<std::string>& arguments, const std::string& message, bool usage) {
        auto finished = run(arguments);
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.out, "");
        EXPECT_TRUE(finished.err.starts_with("Error: " + message + "\n")) << finished.err;
        EXPECT_EQ(finished.err.find("Usage: quillstack-cli") != std::string::npos, usage) << finished.err;
    }

    TempDir dir;
};

}  // namespace quill::test

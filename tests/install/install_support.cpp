/*
 * Stages the installation that the install tests inspect, and turns its files and the tool's help
 * text into values they can compare. StagedInstall::get() installs the build once, through the
 * object's member initialisers, and hands every later caller the same tree. Callers check its
 * outcome before reading that tree, because a failed install still returns an object.
 */
#include "install/install_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace quill::test {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

Finished install_build(const std::filesystem::path& destdir, std::string_view prefix) {
    return run_process({kCmake, "--install", kBuildDir.string(), "--prefix", std::string(prefix)},
                       {{"DESTDIR", destdir.string()}}, std::chrono::seconds(60));
}

const StagedInstall& StagedInstall::get() {
    static const StagedInstall staged;
    return staged;
}

std::vector<std::string> files_under(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code, a folder that can't be opened gives the end iterator, so the result is
    // an empty list instead of an exception.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (!it->is_directory()) files.push_back(std::filesystem::relative(it->path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<CliCommand> cli_commands(const std::string& help_text) {
    std::vector<CliCommand> commands;
    std::istringstream lines(help_text);
    std::string line;
    bool listing = false;
    static const std::regex option("--[a-z][a-z-]*");
    while (std::getline(lines, line)) {
        if (line == "Commands:") {
            listing = true;
            continue;
        }
        if (!listing || !line.starts_with("  ")) continue;
        std::string usage = line.substr(2);
        CliCommand command;
        command.name = usage.substr(0, usage.find(' '));
        // A usage line "  list --kind K --kind K" gives the name "list" and the single option
        // "--kind"; options keep the order of their first appearance.
        for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it)
            if (std::find(command.options.begin(), command.options.end(), it->str()) == command.options.end())
                command.options.push_back(it->str());
        commands.push_back(std::move(command));
    }
    return commands;
}

}  // namespace quill::test

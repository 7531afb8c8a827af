// quillstack-cli: the history from a terminal or a script.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/output.h"
#include "core/allocator.h"
#include "instance/data_folder.h"

namespace {

using quill::cli::Command;

// Gathers pointers and not copies, so the arrays behind the spans have to outlive their use in
// main. The order here is the order of the help listing.
std::vector<const Command*> all_commands() {
    std::vector<const Command*> commands;
    for (const Command& command : quill::cli::store_commands()) commands.push_back(&command);
    for (const Command& command : quill::cli::clip_commands()) commands.push_back(&command);
    for (const Command& command : quill::cli::prefs_commands()) commands.push_back(&command);
    for (const Command& command : quill::cli::watch_commands()) commands.push_back(&command);
    for (const Command& command : quill::cli::find_commands()) commands.push_back(&command);
    for (const Command& command : quill::cli::import_commands()) commands.push_back(&command);
    return commands;
}

// Shows --data-dir before the command and --json after it, which are the places where main
// recognizes them.
void print_command_usage(std::ostream& out, const Command& command) {
    out << "Usage: quillstack-cli [--data-dir DIR] " << command.name;
    if (!command.usage.empty()) out << ' ' << command.usage;
    out << " [--json]\n";
}

bool is_help(std::string_view argument) { return argument == "--help" || argument == "-h"; }

void print_usage(std::ostream& out, const std::vector<const Command*>& commands) {
    out << "Usage: quillstack-cli [--data-dir DIR] COMMAND [ARGS...] [--json]\n"
           "       quillstack-cli --help | --version\nCommands:\n";
    for (const Command* command : commands) {
        out << "  " << command->name;
        if (!command->usage.empty()) out << ' ' << command->usage;
        out << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write then fails and is reported, instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    // `watch` records large copies: what it frees goes back to the system.
    quill::return_freed_memory();
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto commands = all_commands();

    std::optional<std::filesystem::path> data_dir;
    std::size_t next = 0;
    while (next < arguments.size() && arguments[next].starts_with("-")) {
        const std::string& option = arguments[next];
        if (option == "--data-dir" || option.starts_with("--data-dir=")) {
            bool separate = option == "--data-dir";
            if (separate && next + 1 < arguments.size()) data_dir = arguments[next + 1];
            if (!separate) data_dir = option.substr(std::string_view("--data-dir=").size());
            if (!data_dir || data_dir->empty()) {
                std::cerr << "Error: --data-dir needs a folder\n";
                print_usage(std::cerr, commands);
                return 1;
            }
            next += separate ? 2 : 1;
        } else if (is_help(option)) {
            print_usage(std::cout, commands);
            return 0;
        } else if (option == "--version") {
            std::cout << "quillstack-cli " QUILLSTACK_VERSION "\n";
            return 0;
        } else {
            std::cerr << "Error: unknown option '" << option << "'\n";
            print_usage(std::cerr, commands);
            return 1;
        }
    }
    if (next >= arguments.size()) {
        std::cerr << "Error: no command given\n";
        print_usage(std::cerr, commands);
        return 1;
    }

    const std::string& name = arguments[next++];
    const Command* command = nullptr;
    for (const Command* candidate : commands)
        if (candidate->name == name) command = candidate;
    if (command == nullptr) {
        std::cerr << "Error: unknown command '" << name << "'\n";
        print_usage(std::cerr, commands);
        return 1;
    }

    bool json = false;
    std::vector<std::string> rest;
    for (; next < arguments.size(); ++next) {
        if (is_help(arguments[next])) {
            print_command_usage(std::cout, *command);
            return 0;
        }
        if (arguments[next] == "--json")
            json = true;
        else
            rest.push_back(arguments[next]);
    }

    if (!data_dir) {
        auto folder = quill::main::data_folder(quill::process_environment());
        if (!folder) {
            std::cerr << "Error: " << folder.error().chain() << '\n';
            return 1;
        }
        data_dir = *folder;
    }

    quill::cli::choose_interface_language();
    auto prepared = quill::main::prepare_data_folder(*data_dir);
    if (!prepared) {
        std::cerr << "Error: " << prepared.error().chain() << '\n';
        return 1;
    }
    for (const std::string& warning : prepared->warnings) std::cerr << "Warning: " << warning << '\n';

    // What the command prints must reach its destination, the final close included: a full disk
    // or a file-size limit is a failure, not a quiet success.
    quill::cli::DescriptorOutput output(STDOUT_FILENO);
    std::ostream out(&output);
    quill::cli::Context context(prepared->path, json, out, std::cerr);
    quill::Result<> result;
    try {
        result = command->run(context, rest);
    } catch (const std::bad_alloc&) {
        result = quill::fail(quill::Error::plain("Not enough memory for this command; is a file or a clip too large?"));
    }
    out.flush();
    auto unwritten = output.finish();
    if (!result) {
        std::cerr << "Error: " << result.error().chain() << '\n';
        if (result.error().code() == quill::cli::kUsageError) print_command_usage(std::cerr, *command);
        return 1;
    }
    if (unwritten) {
        std::cerr << "Error: Couldn’t write the output: " << quill::Error::os(*unwritten).message() << '\n';
        return 1;
    }
    return 0;
}

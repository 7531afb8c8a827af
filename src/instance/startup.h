#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <string>

#include "app/start.h"
#include "core/clock.h"
#include "instance/data_folder.h"
#include "platform/paste_access.h"

namespace quill::main {

enum class StartOption { None, CheckPasteAccess, ResumeAfterPasteGrant, ResumeAfterLanguageChange, LoginItem };

// The desktop's autostart entry starts the application with this.
inline constexpr const char* kLoginItemOption = "--login-item";

// Only the first argument counts, compared byte for byte.
StartOption parse_start_option(std::span<const std::string> arguments);

// What the start sequence calls out to; main() wires the real ones, tests their own.
struct StartupServices {
    Environment environment;
    Clock* clock = nullptr;
    platform::PasteAccess* paste_access = nullptr;
    std::function<bool()> on_main_thread;
    std::function<Result<>(const app::StartRequest&)> start_controller;
    // A plain start that finds the lock held asks the running instance to reopen; true when it
    // answered, and this process then ends quietly. Empty: nobody to ask.
    std::function<bool(const std::filesystem::path& data_folder)> ask_running_instance;
    // Shown only when the controller fails to start.
    std::function<void(const Error&)> show_start_failure;
    std::ostream* errors = nullptr;
};

// The whole start sequence; returns the process's exit status. `arguments` excludes the program path.
int run(std::span<const std::string> arguments, const StartupServices& services);

}  // namespace quill::main

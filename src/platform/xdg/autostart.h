#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/login_item.h"

namespace quill::platform::xdg {

// The application's desktop-entry id; the autostart entry and the installed entry share it.
inline constexpr std::string_view kDesktopId = "app.quillstack.Quillstack";
inline constexpr std::string_view kLoginItemOption = "--login-item";

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; nothing without a usable home.
std::optional<std::filesystem::path> user_autostart_folder();
// The folders of $XDG_CONFIG_DIRS (else /etc/xdg), each with "autostart".
std::vector<std::filesystem::path> system_autostart_folders();

// The installed executable that the installed desktop entry starts: its Exec program,
// looked up on PATH when it is a bare name. Nothing for a copy that is not installed.
std::optional<std::filesystem::path> installed_executable();

// The Exec value that starts `executable` with the login-item option: the path quoted as
// desktop entries quote arguments. (Writing it to the file escapes it once more.)
std::string autostart_exec(const std::filesystem::path& executable);
// The program of an Exec value, its quoting undone; nothing when the value is malformed.
std::optional<std::string> exec_program(std::string_view exec);

// Launch at login as an XDG autostart entry "<desktop id>.desktop": enabled while the user's
// entry (or, without one, the system's) is ours and not Hidden=true. "Ours" is an entry whose
// program is Quillstack's executable.
class XdgAutostart final : public LoginItem {
public:
    int status() override;
    Result<> enable() override;
    Result<> disable() override;
    std::optional<std::filesystem::path> settings_location() override;
};

}  // namespace quill::platform::xdg

/*
 * Switches starting at login on and off through a desktop entry in the user's autostart folder.
 * The entry's file name is the same in the user's folder, the system folders and the application
 * folders, and status, enable and disable rest on that: they read what stands under the name,
 * check whose program it starts, and then write or remove the user's file. No state is kept
 * between calls, so each one sees the environment and files as they are. An entry that starts
 * another program is reported, not overwritten or removed.
 */
#include "platform/xdg/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/xdg/desktop_entries.h"

namespace quill::platform::xdg {
namespace {

namespace fs = std::filesystem;
namespace status = login_status;

constexpr std::string_view kExecutableName = "quillstack";

// Unset and empty variables both come back as an empty string, so callers treat them alike.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string entry_name() { return std::string(kDesktopId) + ".desktop"; }

// The error_code form makes a missing or unreachable path plain false instead of an exception.
bool regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Directories can pass X_OK as well, hence the check for a regular file.
bool is_executable_file(const fs::path& path) { return regular_file(path) && ::access(path.c_str(), X_OK) == 0; }

// What the session makes of one autostart entry.
struct EntryState {
    // The defaults describe an entry that belongs to someone else, which enable and disable refuse
    // to touch.
    bool ours = false;
    bool hidden = false;
};

// Empty means nothing stands under the name; a state with ours false means something foreign does.
std::optional<EntryState> read_entry(const fs::path& file) {
    if (!regular_file(file)) return std::nullopt;
    auto group = read_desktop_group(file);
    // A file there that cannot be read still stands in the way.
    if (!group) return EntryState{};
    EntryState state;
    auto value = [&](std::string_view key) -> std::string {
        auto found = group->find(key);
        return found == group->end() ? std::string() : found->second;
    };
    // Only the last path component counts, so a bare name and a full path to the program are both
    // recognised.
    if (auto program = exec_program(value("Exec"))) state.ours = fs::path(*program).filename() == kExecutableName;
    state.hidden = value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false";
    return state;
}

// The user's entry overrides the system's of the same name.
std::optional<EntryState> effective_entry() {
    // The first entry found settles the matter, even a hidden or foreign one, so a user's hidden
    // entry masks an enabled system one.
    if (auto folder = user_autostart_folder())
        if (auto state = read_entry(*folder / entry_name())) return state;
    for (const fs::path& folder : system_autostart_folders())
        if (auto state = read_entry(folder / entry_name())) return state;
    return std::nullopt;
}

// Leaves the user's folder out, to tell disable whether removing the user's file would bring a
// system entry back into force.
bool system_entry_enabled() {
    for (const fs::path& folder : system_autostart_folders())
        if (auto state = read_entry(folder / entry_name())) return state->ours && !state->hidden;
    return false;
}

// Backslashes and control characters of a string value, as desktop entries write them.
std::string escape_value(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c; break;
        }
    }
    return out;
}

// Written beside the target and renamed over it, so the session never reads half a file.
Result<> write_atomically(const fs::path& file, const std::string& text) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return fail(Error::os(error.value(), file.parent_path().string()));
    // The temporary file is in the target's own folder because rename cannot cross file systems.
    // mkstemp fills in the X's in place.
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return fail(Error::os(errno, file.parent_path().string()));
    // Callers pass errno as an argument, so it is saved before close and unlink can change it.
    auto abandon = [&](int errnum) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(Error::os(errnum, file.string()));
    };
    // A write may take only part of the text: if 200 of 300 bytes went, the next call starts at
    // byte 200. An interrupted write is tried again.
    for (std::size_t done = 0; done < text.size();) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return abandon(errno);
        done += static_cast<std::size_t>(wrote);
    }
    // mkstemp creates the file readable by its owner alone, so the mode is widened. Syncing before
    // the rename keeps a crash from leaving the final name on unwritten data.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        return fail(Error::os(errno, file.string()));
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        int errnum = errno;
        ::unlink(temporary.c_str());
        return fail(Error::os(errnum, file.string()));
    }
    return {};
}

std::string entry_text(const fs::path& executable, bool hidden) {
    std::string text = "[Desktop Entry]\nType=Application\nName=Quillstack\n";
    // Exec is escaped twice, first by its own quoting rules and then as a string value: a $ in the
    // path becomes \$ and then \\$. TryExec is a plain path and takes only the second step.
    text += "Exec=" + escape_value(autostart_exec(executable)) + "\n";
    text += "TryExec=" + escape_value(executable.string()) + "\n";
    text += "Icon=" + std::string(kDesktopId) + "\n";
    text += "NoDisplay=true\n";
    if (hidden) text += "Hidden=true\n";
    return text;
}

constexpr TextPair kForeignEntry{"{} starts another program; remove it to let Quillstack use its name",
                                 "{} запускає іншу програму; видаліть цей файл, щоб Quillstack міг узяти його назву"};
constexpr TextPair kNoHome{"HOME is not set", "Змінну HOME не задано"};
constexpr TextPair kNotInstalled{"There is no installed Quillstack to start at login",
                                 "Немає встановленого Quillstack, який можна запускати під час входу"};

Error foreign_entry(const fs::path& file) { return Error(fill(kForeignEntry, {file.string()})); }

}  // namespace

// A relative XDG_CONFIG_HOME is ignored in favour of HOME; with neither usable there is no folder,
// which enable and disable report as an error.
std::optional<fs::path> user_autostart_folder() {
    std::string config = env("XDG_CONFIG_HOME");
    if (!config.empty() && fs::path(config).is_absolute()) return fs::path(config) / "autostart";
    std::string home = env("HOME");
    if (home.empty() || !fs::path(home).is_absolute()) return std::nullopt;
    return fs::path(home) / ".config" / "autostart";
}

// Keeps the order of XDG_CONFIG_DIRS, since the callers let the first folder with an entry win.
// Empty and relative parts are dropped: "/etc/xdg::conf:/opt/xdg" gives two folders.
std::vector<fs::path> system_autostart_folders() {
    std::string dirs = env("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs = "/etc/xdg";
    std::vector<fs::path> folders;
    std::string_view rest = dirs;
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        fs::path dir(std::string(rest.substr(0, colon)));
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
        if (dir.is_absolute()) folders.push_back(dir / "autostart");
    }
    return folders;
}

// The first application folder that has the entry decides. If its program cannot be used, the
// answer is empty and later folders are not tried.
std::optional<fs::path> installed_executable() {
    for (const fs::path& folder : application_folders()) {
        fs::path entry = folder / entry_name();
        if (!regular_file(entry)) continue;
        auto group = read_desktop_group(entry);
        if (!group) return std::nullopt;
        auto exec = group->find("Exec");
        if (exec == group->end()) return std::nullopt;
        auto program = exec_program(exec->second);
        if (!program || program->empty()) return std::nullopt;
        fs::path path(*program);
        if (path.is_absolute()) return is_executable_file(path) ? std::optional<fs::path>(path) : std::nullopt;
        // A relative path with a slash would depend on the working directory; only a bare name is
        // looked up in PATH.
        if (program->find('/') != std::string::npos) return std::nullopt;
        std::string path_variable = env("PATH");
        std::string_view search = path_variable;
        while (!search.empty()) {
            std::size_t colon = search.find(':');
            fs::path dir(std::string(search.substr(0, colon)));
            search.remove_prefix(colon == std::string_view::npos ? search.size() : colon + 1);
            if (dir.is_absolute() && is_executable_file(dir / path)) return dir / path;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The path is quoted whole, so spaces need no care: /opt/a$b%c comes out as "/opt/a\$b%%c"
// followed by the login option. exec_program undoes this quoting.
std::string autostart_exec(const fs::path& executable) {
    std::string out = "\"";
    for (char c : executable.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        // A lone % would start a field code.
        if (c == '%') out += '%';
        out += c;
    }
    out += "\" ";
    out += kLoginItemOption;
    return out;
}

// Gives the first word of a command line, without quoting and with %% read as %. An empty pair of
// quotes yields an empty string rather than no value, which installed_executable checks for
// separately.
std::optional<std::string> exec_program(std::string_view exec) {
    std::size_t i = 0;
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
    std::string program;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size(); ++i) {
            char c = exec[i];
            // Tested before the backslash is resolved, so an escaped quote is added to the name
            // and does not end it.
            if (c == '"') return program;
            if (c == '\\' && i + 1 < exec.size()) c = exec[++i];
            if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
            program += c;
        }
        return std::nullopt;  // no closing quote
    }
    for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) {
        if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
        program += exec[i];
    }
    if (program.empty()) return std::nullopt;
    return program;
}

// An enabled entry is reported without checking that its program still exists; the installed
// program matters only for telling the other two answers apart.
int XdgAutostart::status() {
    if (auto entry = effective_entry(); entry && entry->ours && !entry->hidden) return status::kEnabled;
    return installed_executable() ? status::kNotRegistered : status::kNotFound;
}

Result<> XdgAutostart::enable() {
    auto folder = user_autostart_folder();
    if (!folder) return fail(kNoHome);
    auto executable = installed_executable();
    if (!executable) return fail(kNotInstalled);
    fs::path file = *folder / entry_name();
    // An entry of ours is rewritten even if present, which clears Hidden and picks up a program
    // that has moved.
    if (auto existing = read_entry(file); existing && !existing->ours) return fail(foreign_entry(file));
    return write_atomically(file, entry_text(*executable, false));
}

Result<> XdgAutostart::disable() {
    auto folder = user_autostart_folder();
    if (!folder) return fail(kNoHome);
    fs::path file = *folder / entry_name();
    if (auto existing = read_entry(file); existing && !existing->ours) return fail(foreign_entry(file));
    // A system-wide entry is switched off for this user by an entry of the user's own.
    if (system_entry_enabled()) {
        auto executable = installed_executable();
        // The entry is needed even when no installed program is found. The fallback path keeps the
        // expected file name, so read_entry still takes the entry for ours and a later enable may
        // replace it.
        return write_atomically(file, entry_text(executable.value_or(fs::path("/usr/bin") / kExecutableName), true));
    }
    std::error_code error;
    // Removing a file that is not there is no error, so disabling twice succeeds.
    fs::remove(file, error);
    if (error) return fail(Error::os(error.value(), file.string()));
    return {};
}

std::optional<fs::path> XdgAutostart::settings_location() { return user_autostart_folder(); }

}  // namespace quill::platform::xdg

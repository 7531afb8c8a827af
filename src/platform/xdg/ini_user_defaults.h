#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/environment.h"
#include "platform/user_defaults.h"

namespace quill::platform::xdg {

// $XDG_CONFIG_HOME/Quillstack/defaults.ini when that is an absolute path, else
// $HOME/.config/Quillstack/defaults.ini.
Result<std::filesystem::path> defaults_file(const Environment& environment);

// The lines of an INI file that matter: sections of `key = value` pairs, values kept as written.
struct IniDocument {
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    std::vector<Section> sections;

    static IniDocument parse(std::string_view text);
    // Whether every line is one an INI file holds: blank, a comment, a [section] or a
    // key = value. Anything else (prose, a binary) is not a settings file to replace.
    static bool is_settings_text(std::string_view text);
};

// `text` with `key` of `section` set to `value`, or removed where there is none: the key's first
// line takes the value (its indentation and the blanks around `=` kept) and its later lines go; a
// new key follows the last line of the section's last block that is no blank and no comment, and
// a new section ends the file. Every other line stays byte for byte, comments, blank lines,
// unknown keys, other sections and lines before the first one alike.
std::string rewrite_ini_entry(std::string_view text, std::string_view section, std::string_view key,
                              const std::optional<std::string>& value);

// Value texts: true/false, a quoted string with backslash escapes, a parenthesised list
// of quoted strings; any other text is taken as an unquoted string.
std::optional<DefaultsValue> parse_ini_value(std::string_view text);
std::string format_ini_value(const DefaultsValue& value);

// The defaults in the "[Quillstack]" section of an INI file. Each change re-reads the file,
// changes only the lines of the key it writes and replaces the file (a private temporary file
// beside it renamed over it, mode 0600), so the user's comments, other sections and other
// writers' changes survive. A symbolic link (settings kept with the user's dotfiles) is written
// through: the file it leads to is replaced, the link stays. A file that is not a settings file
// is never replaced.
class IniUserDefaults final : public UserDefaults {
public:
    static constexpr std::string_view kSection = "Quillstack";

    // A missing file is an empty domain; an unreadable one reads as empty and refuses writes.
    explicit IniUserDefaults(std::filesystem::path file);

    std::optional<DefaultsValue> value(std::string_view key) const override;
    Result<> set(std::string_view key, DefaultsValue value) override;
    Result<> remove(std::string_view key) override;

    const std::filesystem::path& file() const { return file_; }

private:
    // The file's text; empty when there is none.
    Result<std::string> load(bool for_writing = false) const;
    // The file a write replaces: the end of the chain of links at `file_`.
    Result<std::filesystem::path> written_file() const;
    Result<> change(std::string_view key, std::optional<std::string> text);

    std::filesystem::path file_;
    IniDocument document_;
};

}  // namespace quill::platform::xdg

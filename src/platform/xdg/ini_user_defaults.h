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
    std::string format() const;
    // Whether every line is one an INI file holds: blank, a comment, a [section] or a
    // key = value. Anything else (prose, a binary) is not a settings file to replace.
    static bool is_settings_text(std::string_view text);
};

// Value texts: true/false, a quoted string with backslash escapes, a parenthesised list
// of quoted strings; any other text is taken as an unquoted string.
std::optional<DefaultsValue> parse_ini_value(std::string_view text);
std::string format_ini_value(const DefaultsValue& value);

// The defaults in the "[Quillstack]" section of an INI file. Each change re-reads the file
// and replaces it whole (a private temporary file renamed over it, mode 0600), so other
// sections and other writers' changes survive. A symbolic link (settings kept with the
// user's dotfiles) is written through: the file it leads to is replaced, the link stays. A
// file that is not a settings file is never replaced.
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
    Result<IniDocument> load(bool for_writing = false) const;
    // The file a write replaces: the end of the chain of links at `file_`.
    Result<std::filesystem::path> written_file() const;
    Result<> change(std::string_view key, std::optional<std::string> text);

    std::filesystem::path file_;
    IniDocument document_;
};

}  // namespace quill::platform::xdg

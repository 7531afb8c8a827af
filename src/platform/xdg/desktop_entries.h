#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Finding the desktop entry of a window by its WM_CLASS. Platform-free; tested
// without a display.
namespace quill::platform::xdg {

struct DesktopApp {
    std::string id;    // desktop entry id: "org.keepassxc.KeePassXC"
    std::string name;  // localised Name
};

// The applications folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, scanned once and
// again only when one of them changes or the variables do.
class DesktopEntries {
public:
    // Entry whose StartupWMClass, file name, or last dotted part of the file name
    // equals the class or the instance (in that order, without regard to ASCII case).
    std::optional<DesktopApp> find(std::string_view instance, std::string_view wm_class);

private:
    struct Entry {
        std::string id;
        std::filesystem::path path;
        std::string wm_class;  // lower-cased StartupWMClass
        std::string id_lower;
        std::string last_part;  // lower-cased part of the id after its last dot
    };
    struct Folder {
        std::filesystem::path path;
        std::filesystem::file_time_type modified{};
        bool exists = false;
    };

    void rescan_if_changed();
    std::optional<std::size_t> match(std::string_view instance, std::string_view wm_class) const;

    std::vector<Folder> folders_;
    std::vector<Entry> entries_;
    std::map<std::pair<std::string, std::string>, std::optional<std::size_t>> matches_;
    bool scanned_ = false;
};

// The folders searched, most important first.
std::vector<std::filesystem::path> application_folders();

// Every .desktop file of the folders with its desktop-entry id (its path below the folder,
// '/' read as '-'); an id found earlier hides the same id further down the list.
struct DesktopEntryFile {
    std::string id;
    std::filesystem::path path;
};
std::vector<DesktopEntryFile> desktop_entry_files(const std::vector<std::filesystem::path>& folders);

// The keys of a file's [Desktop Entry] group with their values unescaped, the first of a
// repeated key kept; nothing for a file that cannot be read or is far too large for one.
std::optional<std::map<std::string, std::string, std::less<>>> read_desktop_group(const std::filesystem::path& file);

// Locale names to try for "Name[...]" keys, most wanted first, from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG ("uk_UA.UTF-8" gives "uk_UA", "uk").
std::vector<std::string> wanted_locales();

// The Name of an entry's [Desktop Entry] group in the first of `locales` it has,
// else its plain Name.
std::optional<std::string> localised_name(std::string_view entry_text, const std::vector<std::string>& locales);

}  // namespace quill::platform::xdg

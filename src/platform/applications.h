#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform {

// An application installed on the desktop, as its desktop entry describes it.
struct InstalledApp {
    // The desktop-entry id: "org.keepassxc.KeePassXC".
    std::string id;
    // In the interface language where the entry has it.
    std::string name;
    // The entry's Icon: an icon-theme name or an absolute file path; may be empty.
    std::string icon;
    std::filesystem::path location;
    // Entries that ask not to be shown in menus.
    bool no_display = false;
};

class Applications {
public:
    virtual ~Applications() = default;
    // Every application entry of the desktop's application folders, hidden ones left out,
    // sorted by name.
    virtual std::vector<InstalledApp> installed() = 0;
    // The installed entry with this id (ASCII letters in any case).
    virtual std::optional<InstalledApp> find(std::string_view id) = 0;
    // A .desktop file the user picked; nothing unless it is a readable application entry.
    virtual std::optional<InstalledApp> read_entry(const std::filesystem::path& file) = 0;
};

}  // namespace quill::platform

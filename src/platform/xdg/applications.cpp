/*
 * Turns desktop entries into InstalledApp records, for the whole list, for one id or for one file.
 * All three ways read the entry's main group and pass it to application(), which rejects what is
 * not an application and picks the name. Only the full list leaves out NoDisplay entries; the two
 * single lookups return them with the flag set.
 */
#include "platform/xdg/applications.h"

#include <algorithm>
#include <map>

#include "core/ascii.h"
#include "core/text.h"
#include "core/unicode.h"
#include "platform/xdg/desktop_entries.h"

namespace quill::platform::xdg {
namespace {

namespace fs = std::filesystem;
using Group = std::map<std::string, std::string, std::less<>>;

std::string value(const Group& group, std::string_view key) {
    auto found = group.find(key);
    return found == group.end() ? std::string() : found->second;
}

// The interface language decides, then the user's locale.
std::vector<std::string> name_locales() {
    std::vector<std::string> locales;
    if (language() == Language::Ukrainian) {
        locales = {"uk_UA", "uk"};
        // The fixed Ukrainian keys stay in front; repeats from the environment only cost a second
        // failed lookup.
        for (std::string& locale : wanted_locales()) locales.push_back(std::move(locale));
    } else {
        locales = {"en_US", "en_GB", "en"};
    }
    return locales;
}

std::optional<InstalledApp> application(const Group& group, std::string id, const fs::path& location,
                                        const std::vector<std::string>& locales) {
    if (value(group, "Type") != "Application" || value(group, "Hidden") == "true") return std::nullopt;
    InstalledApp app;
    app.id = std::move(id);
    app.location = location;
    // The first locale with a non-empty name wins, then plain Name, then the id, so the name is
    // empty only if the id is.
    for (const std::string& locale : locales) {
        app.name = value(group, "Name[" + locale + "]");
        if (!app.name.empty()) break;
    }
    if (app.name.empty()) app.name = value(group, "Name");
    if (app.name.empty()) app.name = app.id;
    app.icon = value(group, "Icon");
    app.no_display = value(group, "NoDisplay") == "true";
    return app;
}

}  // namespace

std::vector<InstalledApp> XdgApplications::installed() {
    std::vector<InstalledApp> apps;
    auto locales = name_locales();
    for (const DesktopEntryFile& file : desktop_entry_files(application_folders())) {
        auto group = read_desktop_group(file.path);
        if (!group) continue;
        auto app = application(*group, file.id, file.path, locales);
        if (app && !app->no_display) apps.push_back(std::move(*app));
    }
    std::ranges::sort(apps, [](const InstalledApp& a, const InstalledApp& b) {
        std::string x = unicode::lower(a.name);
        std::string y = unicode::lower(b.name);
        // Equal names fall back to the id, which keeps the order the same from call to call.
        return x != y ? x < y : a.id < b.id;
    });
    return apps;
}

std::optional<InstalledApp> XdgApplications::find(std::string_view id) {
    for (const DesktopEntryFile& file : desktop_entry_files(application_folders())) {
        if (!ascii::equal_nocase(file.id, id)) continue;
        auto group = read_desktop_group(file.path);
        // The first entry with this id decides: if it cannot be read, no later folder is tried.
        if (!group) return std::nullopt;
        return application(*group, file.id, file.path, name_locales());
    }
    return std::nullopt;
}

std::optional<InstalledApp> XdgApplications::read_entry(const fs::path& file) {
    auto group = read_desktop_group(file);
    if (!group) return std::nullopt;
    // Inside an application folder the id carries the subfolders, as the desktop names it.
    std::string id = file.stem().string();
    for (const fs::path& folder : application_folders()) {
        // Purely a comparison of path text. For kde/foo.desktop below an application folder the id
        // becomes kde-foo; a result starting with ".." lies outside that folder, and the bare file
        // stem stays unless another folder fits.
        fs::path relative = file.lexically_normal().lexically_relative(folder);
        if (relative.empty() || *relative.begin() == "..") continue;
        id = relative.replace_extension().generic_string();
        std::ranges::replace(id, '/', '-');
        break;
    }
    return application(*group, std::move(id), file, name_locales());
}

}  // namespace quill::platform::xdg

/*
 * Knows the supported clipboard managers and sends a request to the right reader. A fixed table
 * answers the lookups by id and by enum value, and default_history_folder works out from the
 * environment where a history should be. open_history turns the given path into a folder and hands
 * it to that manager's opener, so callers see only an ImportSource. count_history goes through the
 * same opening, except for CopyQ, which has a counter of its own.
 */
#include "imports/history_sources.h"

#include "imports/copyq_reader.h"
#include "imports/gpaste_reader.h"
#include "imports/klipper_reader.h"
#include "imports/reader.h"
#include "imports/text_history_reader.h"

namespace quill::imports {
namespace {

// The first entry is also what manager_info falls back to. Markers are not unique (ClipIt and
// Parcellite share "history"), so a manager cannot be told from its marker.
constexpr ManagerInfo kManagers[] = {
    {Manager::Pasty, "pasty", "Pasty", "Pasta.sqlite"},   {Manager::CopyQ, "copyq", "CopyQ", "copyq_tab_*.dat"},
    {Manager::GPaste, "gpaste", "GPaste", "history.xml"}, {Manager::Klipper, "klipper", "Klipper", "history2.lst"},
    {Manager::ClipIt, "clipit", "ClipIt", "history"},     {Manager::Parcellite, "parcellite", "Parcellite", "history"},
    {Manager::Clipman, "clipman", "Clipman", "textsrc"},
};

// A relative or empty variable is ignored, as the XDG base directory rules ask: with XDG_DATA_HOME
// set to "data" and HOME to "/home/u", the data folder is "/home/u/.local/share".
std::optional<std::filesystem::path> xdg(const Environment& environment, const char* variable, const char* fallback) {
    if (auto value = environment(variable); value && !value->empty() && value->front() == '/') return *value;
    auto home = environment("HOME");
    if (!home || home->empty()) return std::nullopt;
    return std::filesystem::path(*home) / fallback;
}

}  // namespace

std::span<const ManagerInfo> managers() { return kManagers; }

// The reference points into the static table and stays valid for the whole run.
const ManagerInfo& manager_info(Manager manager) {
    for (const ManagerInfo& info : kManagers)
        if (info.manager == manager) return info;
    return kManagers[0];
}

// Compares exactly, so "copyq" is found and "CopyQ" is not.
std::optional<Manager> manager_of_id(std::string_view id) {
    for (const ManagerInfo& info : kManagers)
        if (info.id == id) return info.manager;
    return std::nullopt;
}

std::optional<std::filesystem::path> default_history_folder(Manager manager, const Environment& environment) {
    std::optional<std::filesystem::path> base;
    switch (manager) {
        case Manager::Pasty: {
            // Pasty is a macOS app whose data sits in its sandbox container, so the XDG variables
            // play no part.
            auto home = environment("HOME");
            if (!home || home->empty()) return std::nullopt;
            return std::filesystem::path(*home) / "Library/Containers" / "com.heavylightapps.pasty" /
                   "Data/Library/Application Support/Pasty";
        }
        case Manager::CopyQ:
            base = xdg(environment, "XDG_CONFIG_HOME", ".config");
            return base ? std::optional(*base / "copyq") : std::nullopt;
        case Manager::GPaste:
            base = xdg(environment, "XDG_DATA_HOME", ".local/share");
            return base ? std::optional(*base / "gpaste") : std::nullopt;
        case Manager::Klipper:
            base = xdg(environment, "XDG_DATA_HOME", ".local/share");
            return base ? std::optional(*base / "klipper") : std::nullopt;
        case Manager::ClipIt:
            base = xdg(environment, "XDG_DATA_HOME", ".local/share");
            return base ? std::optional(*base / "clipit") : std::nullopt;
        case Manager::Parcellite:
            base = xdg(environment, "XDG_DATA_HOME", ".local/share");
            return base ? std::optional(*base / "parcellite") : std::nullopt;
        case Manager::Clipman:
            // Clipman is looked for under the cache folder, unlike the others, which use the data
            // or configuration folder.
            base = xdg(environment, "XDG_CACHE_HOME", ".cache");
            return base ? std::optional(*base / "xfce4/clipman") : std::nullopt;
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new manager is not handled.
    return std::nullopt;
}

Result<std::unique_ptr<ImportSource>> open_history(Manager manager, const std::filesystem::path& given,
                                                   const std::filesystem::path& scratch, std::int64_t now,
                                                   const std::atomic<bool>* stop) {
    // A failed check counts as "not a regular file": the path is then kept as the folder, and the
    // manager's opener deals with it.
    std::error_code ignored;
    std::filesystem::path folder = given;
    // Given "x/history.xml", the folder is "x". A bare "history.xml" has an empty parent, which
    // the next line turns into the current folder.
    if (std::filesystem::is_regular_file(given, ignored)) folder = given.parent_path();
    if (folder.empty()) folder = ".";
    switch (manager) {
        case Manager::Pasty: {
            auto reader = Reader::open(folder, scratch, stop);
            if (!reader) return fail(reader.error());
            // Reader::open gives the reader by value; it is moved to the heap to be returned
            // through the common interface.
            return std::unique_ptr<ImportSource>(std::make_unique<Reader>(std::move(*reader)));
        }
        case Manager::CopyQ: return open_copyq(folder, scratch, now, stop);
        case Manager::GPaste: return open_gpaste(folder, scratch, now, stop);
        case Manager::Klipper: return open_klipper(folder, scratch, now, stop);
        case Manager::ClipIt: return open_clipit(folder, scratch, now, stop);
        case Manager::Parcellite: return open_parcellite(folder, scratch, now, stop);
        case Manager::Clipman: return open_clipman(folder, scratch, now, stop);
    }
    return fail(Error::plain("unknown clipboard manager"));
}

Result<std::uint64_t> count_history(Manager manager, const std::filesystem::path& folder,
                                    const std::filesystem::path& scratch, std::int64_t now) {
    // Takes the folder as given, without the step from file to folder that open_history makes.
    if (manager == Manager::CopyQ) {
        auto counted = count_copyq_items(folder);
        if (!counted) return fail(counted.error());
        // No count at all is reported as zero items, not as an error.
        return counted->value_or(0);
    }
    // Passes no stop flag, so this cannot be cancelled. The source lives only until the return,
    // after its count has been read.
    auto opened = open_history(manager, folder, scratch, now);
    if (!opened) return fail(opened.error());
    return (*opened)->item_count();
}

}  // namespace quill::imports

/*
 * Finds desktop entry files, parses their main group and matches windows to applications by
 * WM_CLASS. Folder order is precedence throughout: application_folders puts the user's folder
 * first, and desktop_entry_files keeps the first file for each id. The free functions read the
 * disk on each call, while DesktopEntries keeps an index that find() refreshes when a folder's
 * state changes. Parsing yields views into the file's text, and values stay escaped until a caller
 * unescapes them.
 */
#include "platform/xdg/desktop_entries.h"
#include "core/ascii.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

namespace quill::platform::xdg {
namespace {

namespace fs = std::filesystem;

// A desktop entry is a few KiB; anything far larger is not one.
constexpr std::size_t kEntrySizeLimit = 256 * 1024;

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            default: out.push_back(value[i]); break;
        }
    }
    return out;
}

// The key/value pairs of the [Desktop Entry] group, values still escaped.
std::vector<std::pair<std::string_view, std::string_view>> main_group(std::string_view text) {
    // The pairs point into `text`, so the caller must keep that buffer alive while using them.
    // File order and repeated keys are preserved; which repeat wins is up to the caller.
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    bool inside = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trim_blanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other header ends the group, which keeps the Name and Exec of action groups from
            // being mistaken for the application's own.
            inside = line == "[Desktop Entry]";
            continue;
        }
        if (!inside) continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Splits at the first equals sign only, so a value such as "env A=1 app" stays whole. The
        // locale suffix remains part of the key, as in Name[uk].
        pairs.emplace_back(trim_blanks(line.substr(0, equals)), trim_blanks(line.substr(equals + 1)));
    }
    return pairs;
}

std::optional<std::string> read_small_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit is requested: getting it proves the file is too large without
    // asking for its size. A file of exactly the limit is accepted.
    std::string text(kEntrySizeLimit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    auto got = static_cast<std::size_t>(in.gcount());
    if (got > kEntrySizeLimit) return std::nullopt;
    text.resize(got);
    return text;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Empty pieces are dropped, so "a::b" gives a and b, and an empty text gives no pieces. The views
// point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        std::size_t end = text.find(separator);
        if (!text.substr(0, end).empty()) pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return pieces;
}

}  // namespace

std::vector<fs::path> application_folders() {
    std::vector<fs::path> folders;
    auto add = [&](const fs::path& base) {
        if (!base.is_absolute()) return;
        fs::path folder = base / "applications";
        // A folder named twice keeps its first, higher place and is scanned once.
        if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
    };
    std::string data_home = env("XDG_DATA_HOME");
    if (!data_home.empty() && fs::path(data_home).is_absolute())
        add(data_home);
    else if (std::string home = env("HOME"); !home.empty())
        add(fs::path(home) / ".local/share");
    std::string data_dirs = env("XDG_DATA_DIRS");
    if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
    for (std::string_view dir : split(data_dirs, ':')) add(fs::path(dir));
    return folders;
}

// Lists locale keys from most to least wanted, without repeats. LANGUAGE comes first with all its
// pieces, followed by the one locale that the loop below picks.
std::vector<std::string> wanted_locales() {
    std::vector<std::string> raw;
    std::string language = env("LANGUAGE");
    for (std::string_view piece : split(language, ':')) raw.emplace_back(piece);
    // The first non-empty variable wins and the others are not read.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (std::string value = env(name); !value.empty()) {
            raw.push_back(value);
            break;
        }
    }
    std::vector<std::string> out;
    auto add = [&](std::string locale) {
        if (!locale.empty() && std::ranges::find(out, locale) == out.end()) out.push_back(std::move(locale));
    };
    for (std::string_view locale : raw) {
        // lang_COUNTRY.ENCODING@MODIFIER; the encoding plays no part in the keys.
        std::string modifier;
        if (std::size_t at = locale.find('@'); at != std::string_view::npos) {
            modifier = std::string(locale.substr(at + 1));
            locale = locale.substr(0, at);
        }
        if (std::size_t dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
        std::string country;
        if (std::size_t underscore = locale.find('_'); underscore != std::string_view::npos) {
            country = std::string(locale.substr(underscore + 1));
            locale = locale.substr(0, underscore);
        }
        std::string lang(locale);
        // These locales have no translations of their own; skipping them leaves the plain Name to
        // be used.
        if (lang.empty() || lang == "C" || lang == "POSIX") continue;
        // The most specific key goes first: sr_RS.UTF-8@latin yields sr_RS@latin, sr_RS, sr@latin
        // and sr.
        if (!country.empty() && !modifier.empty()) add(lang + "_" + country + "@" + modifier);
        if (!country.empty()) add(lang + "_" + country);
        if (!modifier.empty()) add(lang + "@" + modifier);
        add(lang);
    }
    return out;
}

std::optional<std::string> localised_name(std::string_view entry_text, const std::vector<std::string>& locales) {
    auto pairs = main_group(entry_text);
    // Locales form the outer loop, so their order decides and not the order of keys in the file.
    // An empty translation is passed over like a missing one.
    for (const std::string& locale : locales) {
        std::string key = "Name[" + locale + "]";
        for (auto& [k, v] : pairs)
            if (k == key && !v.empty()) return unescape(v);
    }
    for (auto& [k, v] : pairs)
        if (k == "Name" && !v.empty()) return unescape(v);
    return std::nullopt;
}

std::vector<DesktopEntryFile> desktop_entry_files(const std::vector<fs::path>& folders) {
    std::vector<DesktopEntryFile> out;
    std::set<std::string> seen;
    for (const fs::path& folder : folders) {
        std::vector<fs::path> files;
        std::error_code error;
        auto options = fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
        // A folder that is missing or fails midway ends its own scan only; files already found are
        // kept and the next folder follows.
        for (fs::recursive_directory_iterator it(folder, options, error), end; !error && it != end; it.increment(error)) {
            // Directories at depth 5 are not entered. Symlinks are followed, so this bound also
            // stops a link that leads back to a parent.
            if (it.depth() > 4) it.disable_recursion_pending();
            std::error_code type_error;
            if (it->path().extension() == ".desktop" && it->is_regular_file(type_error)) files.push_back(it->path());
        }
        // Directory order is arbitrary, and two files can share an id: kde/foo.desktop and
        // kde-foo.desktop both give kde-foo. Sorting makes the same one win each time, here the
        // one in the subfolder.
        std::ranges::sort(files);
        for (const fs::path& file : files) {
            std::string id = file.lexically_relative(folder).generic_string();
            // The extension check above guarantees that the suffix is there to cut off.
            id.resize(id.size() - std::string_view(".desktop").size());
            std::ranges::replace(id, '/', '-');
            if (seen.insert(id).second) out.push_back({std::move(id), file});
        }
    }
    return out;
}

std::optional<std::map<std::string, std::string, std::less<>>> read_desktop_group(const fs::path& file) {
    auto text = read_small_file(file);
    if (!text) return std::nullopt;
    std::map<std::string, std::string, std::less<>> group;
    // emplace leaves an existing key alone, so the first of several equal keys counts.
    for (auto& [key, value] : main_group(*text)) group.emplace(std::string(key), unescape(value));
    return group;
}

// Compares the folders' paths, existence and modification times with those of the last scan and
// rebuilds the index only when something differs. The first call has no earlier scan and always
// builds it.
void DesktopEntries::rescan_if_changed() {
    std::vector<Folder> now;
    for (const fs::path& path : application_folders()) {
        std::error_code error;
        Folder folder{path, fs::last_write_time(path, error), false};
        // A missing folder stays in the list, so its later creation shows up as a change.
        folder.exists = !error;
        if (error) folder.modified = {};
        now.push_back(std::move(folder));
    }
    bool same = scanned_ && now.size() == folders_.size() &&
                std::ranges::equal(now, folders_, [](const Folder& a, const Folder& b) {
                    return a.path == b.path && a.exists == b.exists && a.modified == b.modified;
                });
    if (same) return;
    folders_ = std::move(now);
    entries_.clear();
    // Cached matches are indexes into entries_ and would point at the wrong entries after a
    // rebuild, so both are cleared together.
    matches_.clear();
    scanned_ = true;

    for (const DesktopEntryFile& file : desktop_entry_files(application_folders())) {
        auto text = read_small_file(file.path);
        if (!text) continue;
        std::string type;
        std::string wm_class;
        bool hidden = false;
        for (auto& [key, value] : main_group(*text)) {
            if (key == "Type") type = value;
            if (key == "Hidden") hidden = value == "true";
            if (key == "StartupWMClass") wm_class = ascii::lower(unescape(value));
        }
        // The id was claimed before this test, so a hidden entry in the user's folder also hides
        // the system's entry of the same id.
        if (hidden || type != "Application") continue;
        std::string id_lower = ascii::lower(file.id);
        std::size_t dot = id_lower.rfind('.');
        // For org.example.Viewer this is "viewer". An id without a dot leaves it empty, and
        // match() skips empty names, so it cannot match by accident.
        std::string last_part = dot == std::string::npos ? std::string() : id_lower.substr(dot + 1);
        entries_.push_back({file.id, file.path, wm_class, id_lower, last_part});
    }
}

// Fields are tried from most to least reliable, and each is checked against all entries for the
// class and then the instance before the next field gets a turn. A StartupWMClass match on the
// instance therefore beats an id match on the class. The result is an index, valid until the next
// rescan.
std::optional<std::size_t> DesktopEntries::match(std::string_view instance, std::string_view wm_class) const {
    std::string names[] = {ascii::lower(wm_class), ascii::lower(instance)};
    std::string Entry::*fields[] = {&Entry::wm_class, &Entry::id_lower, &Entry::last_part};
    for (auto field : fields)
        for (const std::string& name : names) {
            if (name.empty()) continue;
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (entries_[i].*field == name) return i;
        }
    return std::nullopt;
}

std::optional<DesktopApp> DesktopEntries::find(std::string_view instance, std::string_view wm_class) {
    // Must run before the cache is consulted, since a rescan empties it.
    rescan_if_changed();
    auto key = std::make_pair(std::string(instance), std::string(wm_class));
    auto found = matches_.find(key);
    // A failed match is cached as well, so an unknown window does not search all entries on each
    // call.
    if (found == matches_.end()) found = matches_.emplace(key, match(instance, wm_class)).first;
    if (!found->second) return std::nullopt;
    const Entry& entry = entries_[*found->second];
    DesktopApp app{entry.id, {}};
    // Read on each lookup: the locale may differ, and one small file costs little.
    if (auto text = read_small_file(entry.path)) app.name = localised_name(*text, wanted_locales()).value_or("");
    return app;
}

}  // namespace quill::platform::xdg

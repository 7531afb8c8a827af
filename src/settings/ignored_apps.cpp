#include "settings/ignored_apps.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/unicode.h"
#include "settings/settings_texts.h"
#include "store/preferences.h"

namespace quill::settings {
namespace {

bool usable_id(std::string_view id) {
    if (id.empty() || !unicode::valid_utf8(id) || unicode::has_white_space(id)) return false;
    for (std::size_t pos = 0; pos < id.size();) {
        char32_t c = unicode::next_char(id, pos);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    }
    return true;
}

bool has_desktop_extension(const std::filesystem::path& path) {
    return ascii::equal_nocase(path.extension().string(), ".desktop");
}

// Each identifier with the line feed that separates it from the next; the last has none.
std::size_t stored_size(std::span<const IgnoredApp> entries) {
    std::size_t size = 0;
    for (const IgnoredApp& entry : entries) size += entry.id.size() + 1;
    return size;
}

struct KnownName {
    std::string_view id;
    TextPair name;
};

constexpr KnownName kKnownNames[] = {
    {"com.apple.Passwords", texts::kPasswordsName},
    {"com.bitwarden.desktop", {"Bitwarden", "Bitwarden"}},
    {"com.1password.1password", {"1Password", "1Password"}},
    {"com.agilebits.onepassword7", {"1Password 7", "1Password 7"}},
    {"org.keepassxc.keepassxc", {"KeePassXC", "KeePassXC"}},
    {"keepassxc", {"KeePassXC", "KeePassXC"}},
    {"keepassxc_keepassxc", {"KeePassXC (Snap)", "KeePassXC (Snap)"}},
    {"keepass2", {"KeePass 2", "KeePass 2"}},
    {"bitwarden", {"Bitwarden", "Bitwarden"}},
    {"bitwarden_bitwarden", {"Bitwarden (Snap)", "Bitwarden (Snap)"}},
    {"1password", {"1Password", "1Password"}},
    {"com.onepassword.OnePassword", {"1Password (Flatpak)", "1Password (Flatpak)"}},
    {"org.gnome.World.Secrets", {"Secrets", "Секрети"}},
    {"org.gnome.seahorse.Application", texts::kSeahorseName},
    {"org.gnome.Seahorse", texts::kSeahorseName},
    {"seahorse", texts::kSeahorseName},
    {"org.kde.kwalletmanager5", {"KWalletManager", "KWalletManager"}},
    {"org.kde.kwalletmanager", {"KWalletManager", "KWalletManager"}},
    {"kwalletmanager5", {"KWalletManager", "KWalletManager"}},
    {"enpass", {"Enpass", "Enpass"}},
};

}  // namespace

IgnoredAppsList IgnoredAppsList::from_stored(std::string_view text) {
    IgnoredAppsList list;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view piece = unicode::trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (piece.empty()) continue;
        if (std::ranges::any_of(list.entries_, [&](const IgnoredApp& e) { return ascii::equal_nocase(e.id, piece); }))
            continue;
        list.entries_.push_back({std::string(piece), std::nullopt});
    }
    return list;
}

std::string IgnoredAppsList::joined() const {
    std::string text;
    for (const IgnoredApp& entry : entries_) {
        if (!text.empty()) text += '\n';
        text += entry.id;
    }
    return text;
}

Result<std::size_t> IgnoredAppsList::add(std::span<const ChosenApp> chosen) {
    if (chosen.empty()) return fail(texts::kChooseDesktopEntry);
    for (const ChosenApp& app : chosen) {
        if (!has_desktop_extension(app.location)) return fail(texts::kChooseDesktopEntry);
        if (!app.id || !usable_id(*app.id)) return fail(texts::kNoUsableIdentifier);
    }

    std::vector<IgnoredApp> merged = entries_;
    std::size_t last_row = 0;
    for (const ChosenApp& app : chosen) {
        auto found =
            std::ranges::find_if(merged, [&](const IgnoredApp& e) { return ascii::equal_nocase(e.id, *app.id); });
        if (found != merged.end()) {
            last_row = static_cast<std::size_t>(found - merged.begin());
            continue;
        }
        merged.push_back({*app.id, app.location});
        last_row = merged.size() - 1;
    }
    if (stored_size(merged) > store::kIgnoredAppsMaxBytes + 1) return fail(texts::kListFull);
    entries_ = std::move(merged);
    return last_row;
}

std::optional<std::size_t> IgnoredAppsList::remove(std::size_t row) {
    if (row >= entries_.size()) return std::nullopt;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(row));
    if (entries_.empty()) return std::nullopt;
    return std::min(row, entries_.size() - 1);
}

std::optional<TextPair> known_app_name(std::string_view id) {
    for (const KnownName& known : kKnownNames)
        if (ascii::equal_nocase(known.id, id)) return known.name;
    return std::nullopt;
}

}  // namespace quill::settings

#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/clip_content.h"

namespace quill::clip {

// The marker of a copy that a password manager or a secret field made.
inline constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";

// The ignored-applications list of a new installation: password managers by their macOS
// identifiers (clips imported from Pasty carry those), then by the desktop-entry ids and
// WM_CLASS names they have here (a window without a desktop entry is known by its class).
// Letters compare without case, so org.keepassxc.keepassxc also covers org.keepassxc.KeePassXC.
inline constexpr std::string_view kDefaultIgnoredApps =
    "com.1password.1password\n"
    "com.agilebits.onepassword7\n"
    "com.bitwarden.desktop\n"
    "com.apple.Passwords\n"
    "org.keepassxc.keepassxc\n"
    "keepassxc\n"
    "keepassxc_keepassxc\n"
    "keepass2\n"
    "bitwarden\n"
    "bitwarden_bitwarden\n"
    "1password\n"
    "com.onepassword.OnePassword\n"
    "org.gnome.World.Secrets\n"
    "org.gnome.seahorse.Application\n"
    "org.gnome.Seahorse\n"
    "seahorse\n"
    "org.kde.kwalletmanager5\n"
    "org.kde.kwalletmanager\n"
    "kwalletmanager5\n"
    "enpass";

// The default of earlier releases: a history that still holds exactly this list is given the
// one above, as its owner never chose it.
inline constexpr std::string_view kEarlierDefaultIgnoredApps =
    "com.1password.1password\n"
    "com.agilebits.onepassword7\n"
    "com.bitwarden.desktop\n"
    "com.apple.Passwords\n"
    "org.keepassxc.keepassxc";

// Types that concealed, transient and generated copies carry, and that this application
// puts on every clip it writes back; a copy with any of them is never recorded.
std::span<const std::string_view> marker_types();
bool is_marker_type(std::string_view type);
// Whether any item of the content has a marker type.
bool has_marker_type(const ClipContent& content);

// A source marker (the data of "org.nspasteboard.source") longer than this refuses the copy.
inline constexpr std::size_t kSourceMarkerMaxBytes = 512;

// The bundle identifier a copy's source marker names: "" when it names none, nothing when
// the marker refuses the copy (too long, not UTF-8, or naming an ignored application).
std::optional<std::string_view> source_marker_bundle(std::string_view marker, std::string_view ignored_apps_text);

// Whether the bundle identifier is a line of the list (one identifier per line, blanks
// around it and empty lines ignored, ASCII letters in any case). An empty identifier
// is never ignored.
bool is_ignored_app(std::string_view ignored_apps_text, std::string_view bundle);

}  // namespace quill::clip

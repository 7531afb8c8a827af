#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/environment.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/user_defaults.h"

namespace quill::app {

// The values of the settings window's pop-ups.
enum class LanguageSetting : int { System = 0, Ukrainian = 1, English = 2 };
enum class ThemeSetting : int { System = 0, Light = 1, Dark = 2 };

struct AppearanceSettings {
    LanguageSetting language = LanguageSetting::System;
    ThemeSetting theme = ThemeSetting::System;

    bool operator==(const AppearanceSettings&) const = default;
};

// The key keeps the name its stored files have always used, so a language chosen once still counts.
inline constexpr std::string_view kLanguagesKey = "AppleLanguages";
inline constexpr std::string_view kThemeKey = "QuillstackTheme";
inline constexpr std::string_view kMigratedKey = "QuillstackMigratedAppearance";

// The application's own defaults and, where an earlier installation left one, the legacy
// domain whose settings are carried over once. The Linux desktop has no legacy domain.
struct DefaultsDomains {
    platform::UserDefaults& own;
    const platform::UserDefaults* legacy = nullptr;
};

// Copies the language and theme the application's own domain lacks from the legacy domain,
// once: afterwards the marker stays set, so a setting deleted later does not come back.
void carry_over_settings(DefaultsDomains domains);

// Never fails: anything unexpected reads as the system's choice.
AppearanceSettings read_appearance(DefaultsDomains domains);

// Writes only the settings that differ from `before`; the system's choice removes the key.
Result<> write_appearance(DefaultsDomains domains, AppearanceSettings now, AppearanceSettings before);

// Compared as settings: "system" to "English" is a change even on an English system.
inline bool language_changed(AppearanceSettings now, AppearanceSettings before) {
    return now.language != before.language;
}

// The first of the user's preferred languages among `available`, or nothing.
using PreferredLocalization = std::function<std::optional<std::string>(std::span<const std::string_view> available)>;

// From the locale environment: each entry of LANGUAGE (colon-separated), then the messages
// locale of LC_ALL, LC_MESSAGES or LANG; "C" and "POSIX" name no language.
std::optional<std::string> locale_preferred_localization(const Environment& environment,
                                                         std::span<const std::string_view> available);

// A stored choice wins; otherwise Ukrainian only when the platform prefers it.
Language interface_language(LanguageSetting stored, const PreferredLocalization& preferred);

// Chooses the process's interface language once at start-up and sets it. Returns the stored
// settings, so the caller can apply the theme before any window exists.
AppearanceSettings choose_startup_language(DefaultsDomains domains, const PreferredLocalization& preferred);

}  // namespace quill::app

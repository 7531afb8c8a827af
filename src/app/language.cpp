/*
 * Keeps the language and theme settings in the defaults store and turns them into the interface
 * language. Reading and writing both run the carry-over from the legacy domain first, so each sees
 * the settled values. At start-up the stored language is read, a System setting is resolved
 * through the preferred-localization callback, and the result becomes the process's language.
 * Codes are reduced to a bare "uk" or "en" before they are compared.
 */
#include "app/language.h"
#include "core/ascii.h"

#include <vector>

namespace quill::app {
namespace {

constexpr std::string_view kSystemLocales[] = {"C", "POSIX"};

// "uk-UA" and "uk_UA" name Ukrainian.
LanguageSetting language_from_code(std::string_view code) {
    // Without a separator find_first_of gives npos and substr keeps the whole code. The comparison
    // is exact, so "UK" reads as System.
    code = code.substr(0, code.find_first_of("-_"));
    if (code == "uk") return LanguageSetting::Ukrainian;
    if (code == "en") return LanguageSetting::English;
    return LanguageSetting::System;
}

ThemeSetting theme_from_text(std::string_view text) {
    if (text == "dark") return ThemeSetting::Dark;
    if (text == "light") return ThemeSetting::Light;
    return ThemeSetting::System;
}

// The language part of a locale name such as "uk_UA.UTF-8@euro", ASCII letters folded.
std::string language_of_locale(std::string_view locale) {
    return ascii::lower(locale.substr(0, locale.find_first_of("_.@-")));
}

// "C.UTF-8" is cut to "C" and names no language. The cut leaves "_" alone, so "uk_UA.UTF-8"
// becomes "uk_UA" and passes.
bool names_no_language(std::string_view locale) {
    if (locale.empty()) return true;
    std::string_view base = locale.substr(0, locale.find_first_of(".@"));
    for (std::string_view system : kSystemLocales)
        if (base == system) return true;
    return false;
}

}  // namespace

void carry_over_settings(DefaultsDomains domains) {
    // A missing marker compares unequal to true, just like a stored false, so both let the
    // carry-over run.
    if (domains.own.boolean(kMigratedKey) == true) return;
    if (domains.legacy != nullptr) {
        for (std::string_view key : {kLanguagesKey, kThemeKey}) {
            // A value the application already has wins over the legacy one.
            if (domains.own.contains(key)) continue;
            if (auto value = domains.legacy->value(key)) (void)domains.own.set(key, std::move(*value));
        }
    }
    // Set even when nothing was copied; a failed write just runs the carry-over again next time.
    (void)domains.own.set(kMigratedKey, true);
}

AppearanceSettings read_appearance(DefaultsDomains domains) {
    carry_over_settings(domains);
    AppearanceSettings settings;
    // Only the first entry counts; a missing or empty list leaves the default, System.
    if (auto languages = domains.own.string_list(kLanguagesKey); languages && !languages->empty())
        settings.language = language_from_code(languages->front());
    if (auto theme = domains.own.string(kThemeKey)) settings.theme = theme_from_text(*theme);
    return settings;
}

Result<> write_appearance(DefaultsDomains domains, AppearanceSettings now, AppearanceSettings before) {
    // Must come before the writes: choosing System removes a key, and a later carry-over would
    // fill that gap from the legacy domain.
    carry_over_settings(domains);
    Result<> outcome;
    if (now.language != before.language) {
        Result<> written;
        switch (now.language) {
            case LanguageSetting::Ukrainian:
                written = domains.own.set(kLanguagesKey, std::vector<std::string>{"uk"});
                break;
            case LanguageSetting::English:
                written = domains.own.set(kLanguagesKey, std::vector<std::string>{"en"});
                break;
            case LanguageSetting::System: written = domains.own.remove(kLanguagesKey); break;
        }
        if (!written) outcome = written;
    }
    if (now.theme != before.theme) {
        Result<> written;
        switch (now.theme) {
            case ThemeSetting::Light: written = domains.own.set(kThemeKey, std::string("light")); break;
            case ThemeSetting::Dark: written = domains.own.set(kThemeKey, std::string("dark")); break;
            case ThemeSetting::System: written = domains.own.remove(kThemeKey); break;
        }
        // A failed language write does not stop the theme's, and the first error is the one
        // returned.
        if (!written && outcome) outcome = written;
    }
    return outcome;
}

std::optional<std::string> locale_preferred_localization(const Environment& environment,
                                                         std::span<const std::string_view> available) {
    std::vector<std::string> wanted;
    if (auto list = environment("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            std::size_t colon = rest.find(':');
            std::string_view entry = rest.substr(0, colon);
            if (!names_no_language(entry)) wanted.push_back(language_of_locale(entry));
            // Steps past the colon, or to the end after the last entry: "uk_UA::en" yields "uk",
            // skips the empty entry, then yields "en".
            rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
        }
    }
    // The messages locale is the first of these that is set and not empty.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto locale = environment(name);
        if (!locale || locale->empty()) continue;
        if (!names_no_language(*locale)) wanted.push_back(language_of_locale(*locale));
        // Stops at the first variable set even when it names no language, so LC_ALL=C hides
        // LANG=uk_UA.UTF-8.
        break;
    }
    // The user's order is the outer loop, so an earlier wish beats the order of `available`.
    for (const std::string& language : wanted)
        for (std::string_view candidate : available)
            if (language == candidate) return std::string(candidate);
    return std::nullopt;
}

Language interface_language(LanguageSetting stored, const PreferredLocalization& preferred) {
    if (stored == LanguageSetting::Ukrainian) return Language::Ukrainian;
    if (stored == LanguageSetting::English) return Language::English;
    static constexpr std::string_view kAvailable[] = {"en", "uk"};
    // An empty callback counts as no preference, which ends in English.
    auto choice = preferred ? preferred(kAvailable) : std::nullopt;
    return choice == "uk" ? Language::Ukrainian : Language::English;
}

AppearanceSettings choose_startup_language(DefaultsDomains domains, const PreferredLocalization& preferred) {
    AppearanceSettings settings = read_appearance(domains);
    set_language(interface_language(settings.language, preferred));
    return settings;
}

}  // namespace quill::app

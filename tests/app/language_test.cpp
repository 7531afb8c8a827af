/*
 * Checks how the language and theme settings are read, written, carried over from an older domain
 * and applied at start-up, and how a language is picked from locale variables. The settings tests
 * run against an in-memory defaults store that counts writes, so they can tell a skipped write
 * from a repeated one. A marker key records that the carry-over has been done; until it is set,
 * reading the settings may itself write. The locale test needs no store and feeds a map in place
 * of the process environment.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/language.h"
#include "platform/fake/fake_user_defaults.h"

namespace quill::app {
namespace {

using platform::DefaultsValue;
using platform::fake::FakeUserDefaults;
using Strings = std::vector<std::string>;

class Appearance : public ::testing::Test {
protected:
    // The current language is shared by the whole process, so a test that changes it must not
    // leave it set for the next one.
    void TearDown() override { set_language(Language::English); }

    // With the carry-over already done, so that writes count only what the test does.
    FakeUserDefaults settled() {
        FakeUserDefaults defaults;
        // Put straight into the map, which leaves the write counter at zero.
        defaults.values.emplace(std::string(kMigratedKey), true);
        return defaults;
    }
};

TEST_F(Appearance, ReadingFollowsTheStoredValuesExactly) {
    struct Case {
        std::optional<DefaultsValue> languages;
        std::optional<DefaultsValue> theme;
        AppearanceSettings expected;
    };
    // Only the first language entry decides, with its region cut off: "en_GB" before "uk" gives
    // English, while "de" before "uk" gives System. The match is on the whole code and its case,
    // so "ukr" and "UK" are not Ukrainian, and "Dark" is not a theme. A value of the wrong type
    // falls back to System, just as a missing one does.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {}},
        {Strings{"uk-UA"}, DefaultsValue(std::string("dark")), {LanguageSetting::Ukrainian, ThemeSetting::Dark}},
        {Strings{"en_GB", "uk"}, DefaultsValue(std::string("light")), {LanguageSetting::English, ThemeSetting::Light}},
        {Strings{"uk"}, DefaultsValue(std::string("Dark")), {LanguageSetting::Ukrainian, ThemeSetting::System}},
        {Strings{"de", "uk"}, DefaultsValue(std::string("dim")), {}},
        {Strings{"ukr"}, DefaultsValue(Strings{"dark"}), {}},
        {Strings{"UK"}, DefaultsValue(true), {}},
        {Strings{}, std::nullopt, {}},
        // Not an array: malformed.
        {DefaultsValue(std::string("uk")), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        FakeUserDefaults defaults = settled();
        if (c.languages) defaults.values.emplace(std::string(kLanguagesKey), *c.languages);
        if (c.theme) defaults.values.emplace(std::string(kThemeKey), *c.theme);
        EXPECT_EQ(read_appearance({defaults}), c.expected);
        // Reading must not repair or normalise what is stored, even when the value is malformed.
        EXPECT_EQ(defaults.writes, 0);
    }
}

TEST_F(Appearance, WritingTouchesOnlyWhatChanged) {
    FakeUserDefaults defaults = settled();
    AppearanceSettings before{LanguageSetting::System, ThemeSetting::System};

    AppearanceSettings english{LanguageSetting::English, ThemeSetting::System};
    // The second argument is the new state and the third the old one. Only the language differs
    // here, so one key is written and the counter reaches 1; the theme change below brings it to
    // 2, and saving equal states leaves it there.
    ASSERT_TRUE(write_appearance({defaults}, english, before));
    EXPECT_EQ(defaults.writes, 1);
    EXPECT_EQ(defaults.string_list(kLanguagesKey), Strings{"en"});
    EXPECT_TRUE(language_changed(english, before));

    AppearanceSettings dark{LanguageSetting::English, ThemeSetting::Dark};
    ASSERT_TRUE(write_appearance({defaults}, dark, english));
    EXPECT_EQ(defaults.writes, 2);
    EXPECT_EQ(defaults.string(kThemeKey), "dark");
    EXPECT_FALSE(language_changed(dark, english));

    ASSERT_TRUE(write_appearance({defaults}, dark, dark));
    EXPECT_EQ(defaults.writes, 2);

    AppearanceSettings ukrainian_light{LanguageSetting::Ukrainian, ThemeSetting::Light};
    ASSERT_TRUE(write_appearance({defaults}, ukrainian_light, dark));
    EXPECT_EQ(read_appearance({defaults}), ukrainian_light);
    EXPECT_EQ(defaults.string_list(kLanguagesKey), Strings{"uk"});

    // System is stored as the absence of a key, so going back to the defaults removes both entries
    // instead of writing a value for them.
    ASSERT_TRUE(write_appearance({defaults}, {}, ukrainian_light));
    EXPECT_FALSE(defaults.contains(kLanguagesKey));
    EXPECT_FALSE(defaults.contains(kThemeKey));
}

TEST_F(Appearance, AFailedWriteIsReported) {
    FakeUserDefaults defaults = settled();
    // From here on the store refuses writes with this text, which must come back unchanged as the
    // error's message.
    defaults.failure = "disk full";
    auto written = write_appearance({defaults}, {LanguageSetting::English, ThemeSetting::Dark}, {});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "disk full");
}

TEST_F(Appearance, CarryOverCopiesMissingSettingsOnce) {
    FakeUserDefaults legacy;
    legacy.values.emplace(std::string(kLanguagesKey), Strings{"uk"});
    legacy.values.emplace(std::string(kThemeKey), std::string("dark"));
    FakeUserDefaults own;
    own.values.emplace(std::string(kThemeKey), std::string("light"));

    // The own domain has a theme but no language, so "light" stays and only "uk" is copied from
    // the legacy domain. The same read sets the marker.
    EXPECT_EQ(read_appearance({own, &legacy}), (AppearanceSettings{LanguageSetting::Ukrainian, ThemeSetting::Light}));
    EXPECT_EQ(own.boolean(kMigratedKey), true);

    // Deleted afterwards, the legacy value does not come back.
    ASSERT_TRUE(own.remove(kThemeKey));
    // With both own values gone and the marker still there, a second copy would show up as
    // Ukrainian and Dark instead of the defaults.
    ASSERT_TRUE(own.remove(kLanguagesKey));
    EXPECT_EQ(read_appearance({own, &legacy}), AppearanceSettings{});
}

TEST_F(Appearance, WithoutALegacyDomainCarryOverOnlySetsTheMarker) {
    FakeUserDefaults own;
    carry_over_settings({own});
    EXPECT_EQ(own.values.size(), 1u);
    EXPECT_EQ(own.boolean(kMigratedKey), true);
    // The second call finds the marker and writes nothing, so the count stays at 1.
    carry_over_settings({own});
    EXPECT_EQ(own.writes, 1);
}

TEST_F(Appearance, StartUpLanguageComesFromTheSettingThenThePlatform) {
    struct Case {
        std::optional<Strings> stored;
        std::optional<std::string> platform_choice;
        Language expected;
    };
    // A stored language the program offers wins over the platform's choice. Without one, or with
    // an unsupported one such as "fr", the platform decides, and if it has no answer either the
    // result is English.
    const Case cases[] = {
        {Strings{"uk"}, "en", Language::Ukrainian},       {Strings{"en-US"}, "uk", Language::English},
        {std::nullopt, "uk", Language::Ukrainian},        {std::nullopt, "en", Language::English},
        {std::nullopt, std::nullopt, Language::English},  {Strings{"fr"}, "uk", Language::Ukrainian},
        {Strings{"fr"}, std::nullopt, Language::English},
    };
    for (const Case& c : cases) {
        FakeUserDefaults defaults;
        if (c.stored) defaults.values.emplace(std::string(kLanguagesKey), *c.stored);
        defaults.values.emplace(std::string(kThemeKey), std::string("dark"));
        std::vector<std::string> offered;
        PreferredLocalization preferred = [&](std::span<const std::string_view> available) {
            // Keeps what the callback was offered. The list stays empty when the callback is not
            // asked, which is why its content is checked only when there is some.
            offered.assign(available.begin(), available.end());
            return c.platform_choice;
        };
        // Starts from the opposite language, so the check below passes only if the call really set
        // it.
        set_language(c.expected == Language::English ? Language::Ukrainian : Language::English);
        AppearanceSettings settings = choose_startup_language({defaults}, preferred);
        EXPECT_EQ(language(), c.expected);
        EXPECT_EQ(settings.theme, ThemeSetting::Dark);
        if (!offered.empty()) {
            EXPECT_EQ(offered, (Strings{"en", "uk"}));
        }
    }
}

TEST(LocaleLanguage, FollowsLanguageThenTheMessagesLocale) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        std::optional<std::string> expected;
    };
    // LANGUAGE is a colon-separated list whose first available entry wins: "de:uk_UA:en" skips
    // "de" and gives "uk". If none fits, as with "fr:de", the messages locale decides. There a
    // non-empty LC_ALL hides the rest, so "C" yields nothing although LANG is Ukrainian, while an
    // empty LC_ALL is passed over for LC_MESSAGES. Region, encoding and "@" modifier are cut off,
    // and unlike in the stored setting, case does not matter.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"LANG", "uk_UA.UTF-8"}}, "uk"},
        {{{"LANG", "en_GB.UTF-8"}}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, std::nullopt},
        {{{"LANGUAGE", "de:uk_UA:en"}, {"LANG", "en_US.UTF-8"}}, "uk"},
        {{{"LANGUAGE", "fr:de"}, {"LANG", "uk_UA.UTF-8"}}, "uk"},
        {{{"LANGUAGE", ""}, {"LANG", "uk_UA"}}, "uk"},
        {{{"LC_ALL", "C"}, {"LANG", "uk_UA.UTF-8"}}, std::nullopt},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "uk_UA.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "uk"},
        {{{"LANG", "C.UTF-8"}}, std::nullopt},
        {{{"LANG", "POSIX"}}, std::nullopt},
        {{{"LANGUAGE", "C:uk"}}, "uk"},
        {{{"LANG", "uk@euro"}}, "uk"},
        {{{"LANG", "UK_ua"}}, "uk"},
    };
    static constexpr std::string_view kAvailable[] = {"en", "uk"};
    for (const Case& c : cases) {
        // An unset variable gives no value while one set to nothing gives an empty string, so the
        // cases can tell the two apart.
        Environment environment = [&](const char* name) -> std::optional<std::string> {
            auto found = c.env.find(name);
            if (found == c.env.end()) return std::nullopt;
            return found->second;
        };
        // On failure this prints the first variable by name, not the whole environment of the
        // case.
        EXPECT_EQ(locale_preferred_localization(environment, kAvailable), c.expected)
            << (c.env.empty() ? "" : c.env.begin()->first + "=" + c.env.begin()->second);
    }
}

}  // namespace
}  // namespace quill::app

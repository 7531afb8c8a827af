/*
 * Checks the limit controls: slider positions against values, the text shown for a value, typed
 * text read back into a value, and what a field shows after the stored value changes. The
 * LimitSpec that limit_spec returns for a limit is handed to the other functions. place turns a
 * value into a slider position and value_at turns a position into a value, or into nothing outside
 * the slider. The tests that compare or parse texts hold a LanguageGuard, since both depend on the
 * current language.
 */
#include <gtest/gtest.h>

#include "settings/limit_spec.h"

namespace quill::settings {
namespace {

// The interface language is process-wide; each test sets the one it needs.
class LanguageGuard {
public:
    // The old language is saved in the initializer, before the body replaces it; the other way
    // round, the destructor would restore the new one.
    explicit LanguageGuard(Language language) : before_(quill::language()) { set_language(language); }
    // This runs on an early return from a failed ASSERT too, so the language does not leak into
    // the next test.
    ~LanguageGuard() { set_language(before_); }

private:
    Language before_;
};

struct Placement {
    Limit limit;
    LimitValue value;
    std::uint64_t step;  // 0: the unlimited position
};

class LimitPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(LimitPlacement, SliderSitsAtTheNearestStep) {
    const auto& [limit, value, step] = GetParam();
    const LimitSpec& spec = limit_spec(limit);
    // The value goes to a position and back, so the cases name the step itself and not its index.
    // An invalid position would give an empty optional, which equals no step.
    EXPECT_EQ(value_at(spec, place(spec, value)), step) << value;
}

// 61 is 31 away from 30 and 29 from 90, so it lands on 90. 2560 is 1536 away from both 1024 and
// 4096, and the tie goes left to 1024; 3000 is nearer to 4096.
INSTANTIATE_TEST_SUITE_P(LimitControl, LimitPlacement,
                         ::testing::Values(Placement{Limit::Retention, 30, 30},
                                           // 60 is as far from 30 as from 90: the leftmost wins.
                                           Placement{Limit::Retention, 60, 30}, Placement{Limit::Retention, 61, 90},
                                           Placement{Limit::Retention, kUnlimited, kUnlimited},
                                           // Past the largest step is still a number, never unlimited.
                                           Placement{Limit::Clips, 100000, 10000}, Placement{Limit::Clips, 1, 1},
                                           Placement{Limit::ItemSize, 100, 128},
                                           Placement{Limit::HistorySize, 3000, 4096},
                                           Placement{Limit::HistorySize, 2560, 1024}));

TEST(LimitControl, StepsAndPositions) {
    EXPECT_EQ(limit_spec(Limit::Clips).positions(), 10);
    EXPECT_EQ(limit_spec(Limit::HistorySize).positions(), 10);
    EXPECT_EQ(limit_spec(Limit::ItemSize).positions(), 10);
    // The unlimited position is counted in. Retention has nine, numbered 0 to 8: 365 days sits at
    // 7 and unlimited at 8.
    EXPECT_EQ(limit_spec(Limit::Retention).positions(), 9);
    const LimitSpec& retention = limit_spec(Limit::Retention);
    EXPECT_EQ(value_at(retention, 8), kUnlimited);
    EXPECT_EQ(value_at(retention, 7), 365u);
    // A position outside the slider gives nothing. It is neither clamped to the nearest end nor
    // taken for kUnlimited, which is a valid answer.
    EXPECT_EQ(value_at(retention, 9), std::nullopt);
    EXPECT_EQ(value_at(retention, -1), std::nullopt);
}

TEST(LimitControl, ValueTexts) {
    LanguageGuard english(Language::English);
    // The digits are not grouped, which matters because read_limit refuses "1,000": a shown number
    // has to be readable when the field is read again.
    EXPECT_EQ(value_text(10000), "10000");
    EXPECT_EQ(value_text(kUnlimited), "Unlimited");
    EXPECT_EQ(exact_value_label(limit_spec(Limit::Clips)), "Number of clips, exact value");
    // The guard above still restores the language from before the test, however often it is
    // changed in between.
    set_language(Language::Ukrainian);
    EXPECT_EQ(value_text(kUnlimited), "Без ліміту");
    EXPECT_EQ(exact_value_label(limit_spec(Limit::Retention)), "Зберігати, днів, точне значення");
}

// The language decides both which word means unlimited and which message a refusal gives, so it is
// part of each case.
struct Typed {
    Language language;
    Limit limit;
    std::string text;
    std::optional<LimitValue> value;  // nothing: refused with `message`
    std::string message = {};
};

class TypedLimit : public ::testing::TestWithParam<Typed> {};

TEST_P(TypedLimit, IsReadOrRefusedWithItsMessage) {
    const Typed& typed = GetParam();
    LanguageGuard language(typed.language);
    auto read = read_limit(limit_spec(typed.limit), typed.text);
    if (typed.value) {
        // This has to be an ASSERT: the next line reads the value, which is not there after a
        // refusal.
        ASSERT_TRUE(read) << typed.text << ": " << read.error().message();
        EXPECT_EQ(*read, *typed.value);
    } else {
        ASSERT_FALSE(read) << typed.text;
        EXPECT_EQ(read.error().message(), typed.message);
    }
}

// The message quotes the label of the field, so this text fits only Limit::Clips in English.
constexpr const char* kWholeNumber = "“Number of clips”. Enter a whole number or choose Unlimited.";

// 18446744073709551615 is the largest 64-bit value; one more is refused, since wrapping round to 0
// would turn a huge number into unlimited. The word for unlimited is matched in any case with
// outer spaces cut, but only in the current language, so English "Unlimited" fails under
// Ukrainian. The minimum belongs to each limit: 7 is refused and 8 accepted for the history size,
// while 1 day is fine for retention.
INSTANTIATE_TEST_SUITE_P(
    LimitControl, TypedLimit,
    ::testing::Values(Typed{Language::English, Limit::Clips, "unlimited", kUnlimited},
                      Typed{Language::English, Limit::Clips, "UNLIMITED", kUnlimited},
                      Typed{Language::English, Limit::Clips, "  Unlimited\t", kUnlimited},
                      Typed{Language::Ukrainian, Limit::Clips, "Без ліміту", kUnlimited},
                      Typed{Language::Ukrainian, Limit::Clips, "Unlimited", std::nullopt,
                            "«Кількість записів». Введіть ціле число або виберіть «Без ліміту»."},
                      Typed{Language::English, Limit::Clips, "0", kUnlimited},
                      Typed{Language::English, Limit::Clips, " 42 ", 42},
                      Typed{Language::English, Limit::Clips, "+42", 42},
                      Typed{Language::English, Limit::Clips, "18446744073709551615", 18446744073709551615u},
                      Typed{Language::English, Limit::Clips, "18446744073709551616", std::nullopt, kWholeNumber},
                      Typed{Language::English, Limit::Clips, "4 2", std::nullopt, kWholeNumber},
                      Typed{Language::English, Limit::Clips, "4.2", std::nullopt, kWholeNumber},
                      Typed{Language::English, Limit::Clips, "-4", std::nullopt, kWholeNumber},
                      Typed{Language::English, Limit::Clips, "1,000", std::nullopt, kWholeNumber},
                      Typed{Language::English, Limit::Clips, "", std::nullopt, kWholeNumber},
                      Typed{Language::English, Limit::Clips, "+", std::nullopt, kWholeNumber},
                      Typed{Language::English, Limit::Clips, "-", std::nullopt, kWholeNumber},
                      Typed{Language::English, Limit::Clips, "ten", std::nullopt, kWholeNumber},
                      Typed{Language::English, Limit::HistorySize, "5", std::nullopt,
                            "“History size, MiB”. The minimum is 8. Choose Unlimited to remove the limit."},
                      Typed{Language::English, Limit::HistorySize, "7", std::nullopt,
                            "“History size, MiB”. The minimum is 8. Choose Unlimited to remove the limit."},
                      Typed{Language::English, Limit::HistorySize, "8", 8},
                      Typed{Language::Ukrainian, Limit::ItemSize, "3", std::nullopt,
                            "«Одна картка, МіБ». Найменше значення — 8. Для зняття обмеження виберіть «Без ліміту»."},
                      Typed{Language::English, Limit::Retention, "1", 1}));

// field is the text on screen at the moment the stored value goes from old_stored to new_stored.
struct Refresh {
    std::string field;
    LimitValue old_stored;
    LimitValue new_stored;
    std::optional<std::string> shown;  // nothing: the field stays
};

class LimitRefresh : public ::testing::TestWithParam<Refresh> {};

TEST_P(LimitRefresh, FollowsTheStoreUnlessTheUserChoseMore) {
    LanguageGuard english(Language::English);
    const Refresh& refresh = GetParam();
    EXPECT_EQ(refreshed_text(limit_spec(Limit::Clips), refresh.field, refresh.old_stored, refresh.new_stored),
              refresh.shown);
}

// "2000" is not the old 1000 but is below the new 5000, so it is replaced, while an equal "5000"
// stays. Unlimited ranks above every number: as the user's choice it stays, and as the new stored
// value it replaces "2000". "Unlimited" gives way to 5000 only when it was the old stored value.
// "lots" cannot be read as a limit and is left for the user to correct.
INSTANTIATE_TEST_SUITE_P(
    LimitControl, LimitRefresh,
    ::testing::Values(Refresh{"1000", 1000, 1000, std::nullopt},
                      // Still showing the old stored value: follows.
                      Refresh{"1000", 1000, 5000, "5000"},
                      // A smaller number than the new one: follows.
                      Refresh{"2000", 1000, 5000, "5000"},
                      // The user's own larger choice wins.
                      Refresh{"8000", 1000, 5000, std::nullopt}, Refresh{"5000", 1000, 5000, std::nullopt},
                      Refresh{"Unlimited", 1000, 5000, std::nullopt}, Refresh{"Unlimited", kUnlimited, 5000, "5000"},
                      Refresh{"2000", 1000, kUnlimited, "Unlimited"}, Refresh{"lots", 1000, 5000, std::nullopt}));

}  // namespace
}  // namespace quill::settings

/*
 * Checks how a plan is weighed against the history's limits and how the outcome is put into words.
 * suggest_limits is tested as plain arithmetic over a table of cases. check_limits is tested with
 * hand-made candidates against a real history, where it derives the needs from stored and new
 * clips and passes back current and suggested limits. raise_limits then writes such a report to
 * the preferences, provided that they still match it. The last tests compare the English and
 * Ukrainian texts word for word.
 */
#include <gtest/gtest.h>

#include "imports/limit_check.h"
#include "imports/summary.h"
#include "imports/texts.h"
#include "store/database.h"
#include "store/preferences.h"
#include "store/save.h"
#include "platform/fake/stepped_time.h"
#include "support/temp_dir.h"

namespace quill::imports {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::uint64_t MiB = 1'048'576;
constexpr std::uint64_t kDay = 86'400'000;

// One row of the table. Limits are given as MiB per clip, clip count, MiB of history and days of
// retention, and 0 stands for unlimited.
struct SuggestionCase {
    const char* name;
    Limits current;
    // In the order clip count, total bytes, bytes of the largest clip and age of the oldest in
    // milliseconds. A need of 0 asks for nothing.
    LimitNeeds needs;
    Limits suggested;
};

// The step grows with the need: 95 clips become 100, 1050 become 2000, 12,345 become 15,000 and
// 100,001 become 110,000. Retention takes the nearer of the next multiple of 30 and of 365 days,
// so 400 gives 420 but 364 gives 365; short ones go by weeks, 10 to 14. Parts are rounded up
// first: 600 MiB and a byte count as 601 and give 640. A count that cannot be rounded without
// overflow ends at UINT64_MAX.
const SuggestionCase kSuggestionCases[] = {
    {"WithinEveryLimit", {8, 1000, 512, 90}, {900, 100 * MiB, 2 * MiB, 10 * kDay}, {8, 1000, 512, 90}},
    {"CountOverAThousand", {8, 1000, 512, 90}, {1050, 0, 0, 0}, {8, 2000, 512, 90}},
    {"CountSteps", {8, 10, 512, 90}, {95, 0, 0, 0}, {8, 100, 512, 90}},
    {"CountOfAHundredThousand", {8, 1000, 512, 90}, {100'001, 0, 0, 0}, {8, 110'000, 512, 90}},
    {"CountStepOfFiveThousand", {8, 1000, 512, 90}, {12'345, 0, 0, 0}, {8, 15'000, 512, 90}},
    {"UnlimitedCountStays", {8, 0, 512, 90}, {5000, 0, 0, 0}, {8, 0, 512, 90}},
    {"StorageRoundedUpInMiB", {8, 1000, 512, 90}, {0, 600 * MiB + 1, 0, 0}, {8, 1000, 640, 90}},
    {"StorageSmallSteps", {8, 1000, 16, 90}, {0, 20 * MiB, 0, 0}, {8, 1000, 24, 90}},
    {"StorageLargeSteps", {8, 1000, 512, 90}, {0, 5000 * MiB, 0, 0}, {8, 1000, 5120, 90}},
    {"UnlimitedStorageStays", {8, 1000, 0, 90}, {0, 5000 * MiB, 0, 0}, {8, 1000, 0, 90}},
    {"PerClipFromTheLargest", {8, 1000, 512, 90}, {0, 0, 9 * MiB, 0}, {16, 1000, 512, 90}},
    {"PerClipJustFits", {8, 1000, 512, 90}, {0, 0, 8 * MiB, 0}, {8, 1000, 512, 90}},
    {"RetentionNextMonth", {8, 1000, 512, 90}, {0, 0, 0, 400 * kDay}, {8, 1000, 512, 420}},
    {"RetentionWholeYears", {8, 1000, 512, 90}, {0, 0, 0, 730 * kDay}, {8, 1000, 512, 730}},
    {"RetentionAMultipleOfItsStep", {8, 1000, 512, 90}, {0, 0, 0, 120 * kDay}, {8, 1000, 512, 120}},
    {"RetentionNextYearBeforeTheNextMonth", {8, 1000, 512, 90}, {0, 0, 0, 364 * kDay}, {8, 1000, 512, 365}},
    {"RetentionInWeeks", {8, 1000, 512, 7}, {0, 0, 0, 10 * kDay}, {8, 1000, 512, 14}},
    {"RetentionPartOfADayIsADay", {8, 1000, 512, 7}, {0, 0, 0, 7 * kDay + 1}, {8, 1000, 512, 14}},
    {"UnlimitedRetentionStays", {8, 1000, 512, 0}, {0, 0, 0, 4000 * kDay}, {8, 1000, 512, 0}},
    {"RetentionOfTenYearsIsStillANumber", {8, 1000, 512, 90}, {0, 0, 0, 3650 * kDay}, {8, 1000, 512, 3650}},
    // An item dated about 29,000 BC: no retention of 11,583,600 days, but none at all.
    {"RetentionBeyondTenYearsBecomesUnlimited", {8, 1000, 512, 90}, {0, 0, 0, 11'583'600 * kDay}, {8, 1000, 512, 0}},
    {"RoundingThatWouldOverflow", {8, 1, 512, 90}, {UINT64_MAX - 3, 0, 0, 0}, {8, UINT64_MAX, 512, 90}},
};

class Suggestion : public ::testing::TestWithParam<SuggestionCase> {};

// The whole Limits value is compared, so a row also fails if a limit that was sufficient is moved.
TEST_P(Suggestion, RaisesOnlyWhatIsShortToTheNextStep) {
    EXPECT_EQ(suggest_limits(GetParam().current, GetParam().needs), GetParam().suggested);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(LimitCheck, Suggestion, ::testing::ValuesIn(kSuggestionCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// The history is declared after dir and is therefore destroyed first, which closes the database
// before its directory object goes.
class CheckingLimits : public ::testing::Test {
protected:
    CheckingLimits() {
        auto opened = store::open_history(dir.path());
        EXPECT_TRUE(opened) << opened.error().chain();
        history.emplace(std::move(*opened));
    }

    // Replaces only the four limits in the loaded preferences and commits them. check_limits takes
    // its current limits from the history, so this has to be called before it.
    void set(const Limits& limits) {
        auto preferences = store::load_preferences(*history);
        ASSERT_TRUE(preferences);
        preferences->item_limit_mib = limits.item_limit_mib;
        preferences->clip_limit = limits.clip_limit;
        preferences->history_limit_mib = limits.history_limit_mib;
        preferences->retention_days = limits.retention_days;
        auto transaction = store::save_settings(*history, *preferences, std::nullopt, clock);
        ASSERT_TRUE(transaction) << transaction.error().chain();
        ASSERT_TRUE(transaction->commit());
    }

    // Saves a text and returns the hash it was stored under. Giving that hash to a candidate makes
    // it a duplicate without a real import.
    store::ClipHash stored(const std::string& text) {
        ClipContent content{ClipItem{{{"public.utf8-plain-text", to_bytes(text)}}}};
        auto saved = store::save_clip(*history, content, {"App", ""}, {}, kNow);
        EXPECT_TRUE(saved && saved->status == store::SaveStatus::Saved);
        auto details = store::read_clip_details(*history, saved->id);
        return details && *details ? (*details)->hash : store::ClipHash{};
    }

    // Key and hash both come from the tag, so candidates with different tags are different clips.
    // A tag is one byte, which allows 256 of them.
    static Candidate candidate(std::uint8_t tag, std::uint64_t cost, std::int64_t time = kNow) {
        Candidate c;
        c.key = tag;
        c.hash.fill(tag);
        c.cost = cost;
        c.size = 100;
        c.time = time;
        return c;
    }

    test::TempDir dir;
    platform::fake::SteppedTime clock;
    std::optional<store::Connection> history;
};

TEST_F(CheckingLimits, CountsTheStoredAndTheNewAgainstTheLimits) {
    set({8, 1000, 512, 90});
    for (int i = 0; i < 950; ++i) stored("clip " + std::to_string(i));
    Plan plan;
    // 950 stored and 100 new clips make 1050, which is over 1000 and leads to the suggestion of
    // 2000.
    for (int i = 0; i < 100; ++i) plan.candidates.push_back(candidate(static_cast<std::uint8_t>(i), 1000));
    auto report = check_limits(plan, *history, kNow);
    ASSERT_TRUE(report) << report.error().chain();
    EXPECT_EQ(report->new_clips, 100u);
    EXPECT_EQ(report->current, (Limits{8, 1000, 512, 90}));
    EXPECT_EQ(report->suggested, (Limits{8, 2000, 512, 90}));
    EXPECT_FALSE(report->sufficient());

    plan.candidates.resize(50);
    report = check_limits(plan, *history, kNow);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->sufficient()) << "950 + 50 clips fit a limit of 1000";
}

// One candidate has a stored hash and three repeats were found while planning, so 1 + 3 = 4
// duplicates.
TEST_F(CheckingLimits, StoredClipsAndRepeatsAreDuplicates) {
    Plan plan;
    Candidate known = candidate(1, 1000);
    known.hash = stored("known");
    plan.candidates = {known, candidate(2, 1000)};
    plan.repeats = 3;
    auto report = check_limits(plan, *history, kNow);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->new_clips, 1u);
    EXPECT_EQ(report->duplicates, 4u);
}

TEST_F(CheckingLimits, NothingNewSuggestsNothing) {
    Plan plan;
    // Large and 400 days old on purpose. Its hash is already stored, so neither its cost nor its
    // age may enter the needs.
    Candidate known = candidate(1, 1'000'000'000, kNow - 400 * static_cast<std::int64_t>(kDay));
    known.hash = stored("known");
    plan.candidates = {known};
    auto report = check_limits(plan, *history, kNow);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->sufficient());
}

TEST_F(CheckingLimits, PhotosOverThePerClipLimitAreCounted) {
    Plan plan;
    // At the limit, a byte over it and far over it: two of the three photos count.
    for (std::uint64_t size : {8 * MiB, 8 * MiB + 1, 20 * MiB}) {
        Candidate photo = candidate(static_cast<std::uint8_t>(plan.candidates.size()), 1000);
        photo.photo = true;
        photo.picture_size = size;
        // The clip is slightly larger than its picture. The first photo's clip thus exceeds 8 MiB
        // by 10 bytes while the picture does not, and the expected count of 2 shows that the
        // picture's own size is compared.
        photo.size = size + 10;
        plan.candidates.push_back(photo);
    }
    // Not a photo, so it stays out of both photo figures, yet at 30 MiB it is the largest clip and
    // decides the suggested 32.
    Candidate text = candidate(9, 1000);
    text.size = 30 * MiB;
    plan.candidates.push_back(text);
    auto report = check_limits(plan, *history, kNow);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->photos_over_limit, 2u);
    EXPECT_EQ(report->largest_photo, 20 * MiB);
    EXPECT_EQ(report->suggested.item_limit_mib, 32u) << "from the largest clip, photo or not";
}

TEST_F(CheckingLimits, OnlyUnpinnedClipsAskForLongerRetention) {
    set({8, 1000, 512, 90});
    Plan plan;
    // The pinned clip is the oldest at 1000 days but must not count, which leaves 400 days and the
    // suggestion of 420. The third lies five seconds in the future; its age must be taken as
    // nothing, since a negative one turned unsigned would look enormous and end in unlimited
    // retention.
    Candidate pinned = candidate(1, 1000, kNow - 1000 * static_cast<std::int64_t>(kDay));
    pinned.pinned = true;
    plan.candidates = {pinned, candidate(2, 1000, kNow - 400 * static_cast<std::int64_t>(kDay)),
                       candidate(3, 1000, kNow + 5000)};
    auto report = check_limits(plan, *history, kNow);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->suggested.retention_days, 420u);
}

TEST_F(CheckingLimits, CostsThatDoNotAddUpAreAHistoryTooLarge) {
    Plan plan;
    // Added in 64 bits these costs would wrap round to 89 and seem to fit, so check_limits has to
    // return an error instead of a sum.
    plan.candidates = {candidate(1, UINT64_MAX - 10), candidate(2, 100)};
    auto report = check_limits(plan, *history, kNow);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().message(), texts::kHistoryTooLarge.en);
}

TEST_F(CheckingLimits, RaisingChangesOnlyLimitedLimitsBelowTheirSuggestion) {
    set({8, 0, 512, 90});
    LimitReport report;
    report.current = {8, 0, 512, 90};
    // Per-clip size and retention are raised, while the clip count is unlimited and stays 0.
    report.suggested = {16, 0, 512, 420};
    auto raised = raise_limits(*history, report);
    ASSERT_TRUE(raised) << raised.error().chain();
    EXPECT_EQ(*raised, Raised::Raised);
    auto preferences = store::load_preferences(*history);
    ASSERT_TRUE(preferences);
    EXPECT_EQ(Limits::of(*preferences), (Limits{16, 0, 512, 420}));
    EXPECT_EQ(preferences->ignored_apps, store::Preferences{}.ignored_apps) << "the rest is left as it was";

    // The report no longer matches what is stored: nothing changes.
    raised = raise_limits(*history, report);
    ASSERT_TRUE(raised);
    // The stored limits already equal the suggestion here, but the mismatch with report.current is
    // what decides, so the answer is Stale and not Unchanged.
    EXPECT_EQ(*raised, Raised::Stale);
    EXPECT_EQ(Limits::of(*store::load_preferences(*history)), (Limits{16, 0, 512, 420}));

    // Now the report agrees with the stored limits and asks for nothing more.
    report.current = report.suggested;
    raised = raise_limits(*history, report);
    ASSERT_TRUE(raised);
    EXPECT_EQ(*raised, Raised::Unchanged);
}

// Below 1 MiB the size is given in whole KiB, with 1023 bytes shown as 1 and not 0. From 1 MiB on
// there is one decimal, and 1536 MiB change to 1.5 GiB.
TEST(SizeText, KibibytesMebibytesAndGibibytes) {
    const std::tuple<std::uint64_t, const char*, const char*> kCases[] = {
        {1023, "1 KiB", "1 КіБ"},           {500 * 1024, "500 KiB", "500 КіБ"},
        {MiB, "1.0 MiB", "1.0 МіБ"},        {MiB * 3 / 2, "1.5 MiB", "1.5 МіБ"},
        {1536 * MiB, "1.5 GiB", "1.5 ГіБ"},
    };
    for (const auto& [bytes, en, uk] : kCases) {
        Text text = size_text(bytes);
        EXPECT_EQ(text.en, en);
        EXPECT_EQ(text.uk, uk);
    }
}

TEST(CheckSummary, SaysWhatWasFoundAndWhetherTheLimitsSuffice) {
    Plan plan;
    LimitReport report;
    // Equal limits mean that nothing needs raising, which selects the closing sentence and the
    // plain import question.
    report.current = report.suggested = {8, 1000, 512, 90};
    report.new_clips = 12;
    report.duplicates = 3;
    Text text = check_summary(15, 2, plan, report);
    EXPECT_EQ(text.en,
              "Clips found: 15. Spaces: 2.\nNew clips: 12. Duplicates: 3.\n\nYour current limits are sufficient.");
    EXPECT_EQ(text.uk,
              "Знайдено карток: 15. Просторів: 2.\nНових карток: 12. Дублікатів: 3.\n\nПоточних лімітів "
              "достатньо.");
    EXPECT_EQ(check_question(report).en, texts::kImportQuestion.en);

    // Lines for privacy, damage and photos appear only once their counts are above zero; the first
    // text had none of them.
    plan.privacy = 1;
    plan.damaged = 2;
    report.photos_over_limit = 4;
    report.largest_photo = 12 * MiB + MiB / 2;
    // History size stays at 512 and is therefore missing from the recommendations, which list just
    // the three limits that change. Any raised limit also switches to the question about
    // increasing them.
    report.suggested = {16, 2000, 512, 420};
    text = check_summary(20, 0, plan, report);
    EXPECT_EQ(text.en,
              "Clips found: 20. Spaces: 0.\nNew clips: 12. Duplicates: 3."
              "\nSkipped by privacy rules: 1. Unsupported or damaged: 2."
              "\nPhotos in clips over the 8 MiB limit: 4. Largest photo: 12.5 MiB."
              "\n\nRecommended limits for all new clips:\n"
              "Per clip, MiB: 8 → 16\nClip count: 1000 → 2000\nUnpinned retention, days: 90 → 420");
    EXPECT_EQ(text.uk,
              "Знайдено карток: 20. Просторів: 0.\nНових карток: 12. Дублікатів: 3."
              "\nПропущено за правилами приватності: 1. Непідтримувані або пошкоджені: 2."
              "\nФото в картках понад ліміт 8 МіБ: 4. Найбільше фото — 12.5 МіБ."
              "\n\nРекомендовані ліміти для всіх нових карток:\n"
              "Одна картка, МіБ: 8 → 16\nКількість карток: 1000 → 2000\nЗберігати поза просторами, днів: 90 → 420");
    EXPECT_EQ(check_question(report).en, texts::kIncreaseQuestion.en);
}

TEST(RunSummary, CountsEveryOutcome) {
    // Each counter has a different value, so two that were swapped in the text would show.
    Text text = run_summary({.added = 5, .duplicates = 4, .over_limits = 3, .privacy = 2, .damaged = 1});
    EXPECT_EQ(text.en,
              "Added: 5. Duplicates: 4.\nSkipped by history limits: 3. By privacy rules: 2.\n"
              "Unsupported or damaged: 1.");
    EXPECT_EQ(text.uk,
              "Додано: 5. Дублікатів: 4.\nПропущено через ліміти історії: 3. Через правила приватності: "
              "2.\nНепідтримувані або пошкоджені: 1.");
}

}  // namespace
}  // namespace quill::imports

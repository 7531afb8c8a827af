/*
 * Compares what an import would add with the history limits, suggests limits with enough room and
 * stores them on request. check_limits sums up the plan's new clips together with the stored ones
 * and passes the totals to suggest_limits. Its report keeps the limits it started from, and
 * raise_limits takes that report later and writes only if the stored limits still equal them.
 * Throughout, a limit of 0 means no limit and stays 0.
 */
#include "imports/limit_check.h"

#include <algorithm>

#include "core/saturating.h"
#include "imports/texts.h"
#include "store/import_rows.h"
#include "store/limits.h"
#include "store/size_limit.h"

namespace quill::imports {
namespace {

constexpr std::uint64_t kDaysInYear = 365;
// Beyond ten years (a clock set wrong, a date of the year 1 or of 29,000 BC) a retention is
// no longer a number anyone reads in the settings window: none is suggested instead.
constexpr std::uint64_t kLongestSuggestedRetention = 10 * kDaysInYear;

// `step` must not be 0. 130 with a step of 32 leaves a rest of 2 and becomes 160; near the top of
// 64 bits the sum saturates instead of wrapping to a small limit.
std::uint64_t round_up(std::uint64_t value, std::uint64_t step) {
    std::uint64_t rest = value % step;
    return rest == 0 ? value : saturating_add(value, step - rest);
}

// Adding the remainder's 0 or 1 cannot overflow, as adding unit - 1 first could. One byte over 5
// MiB gives 6.
std::uint64_t divide_up(std::uint64_t value, std::uint64_t unit) { return value / unit + (value % unit != 0); }

// 101 clips take a step of 100 and lead to 200; 12,340 take 5000 and lead to 15,000.
std::uint64_t count_step(std::uint64_t total) {
    if (total <= 100) return 10;
    if (total <= 1000) return 100;
    if (total <= 10'000) return 1000;
    if (total <= 100'000) return 5000;
    return 10'000;
}

// 70 MiB takes a step of 32 and leads to 96; 300 takes 128 and leads to 384.
std::uint64_t size_step(std::uint64_t mib) {
    if (mib <= 64) return 8;
    if (mib <= 256) return 32;
    if (mib <= 1024) return 128;
    if (mib <= 4096) return 256;
    return 1024;
}

std::uint64_t suggest_size(std::uint64_t current, std::uint64_t needed_mib) {
    if (current == 0 || current >= needed_mib) return current;
    return round_up(needed_mib, size_step(needed_mib));
}

// Both values are in days. An age of 10 is rounded to weeks and gives 14; 361 would give 390 in
// steps of 30, but the full year of 365 is nearer and wins. 730 is a whole number of years and
// stays. 4000 gives 4015, past the longest suggestion, so the result is 0.
std::uint64_t suggest_retention(std::uint64_t current, std::uint64_t age) {
    if (current == 0 || current >= age) return current;
    std::uint64_t step = age < 29 ? 7 : 30;
    std::uint64_t suggested = age;
    if (age % kDaysInYear != 0 && age % step != 0) suggested = std::min(round_up(age, step), round_up(age, kDaysInYear));
    return suggested > kLongestSuggestedRetention ? 0 : suggested;
}

// On overflow `sum` is left as it was and the result is false.
bool add(std::uint64_t& sum, std::uint64_t value) {
    if (value > UINT64_MAX - sum) return false;
    sum += value;
    return true;
}

}  // namespace

Limits Limits::of(const store::Preferences& preferences) {
    return {preferences.item_limit_mib, preferences.clip_limit, preferences.history_limit_mib,
            preferences.retention_days};
}

Limits suggest_limits(const Limits& current, const LimitNeeds& needs) {
    Limits suggested = current;
    suggested.item_limit_mib = suggest_size(current.item_limit_mib, divide_up(needs.largest_size, store::kMib));
    if (current.clip_limit != 0 && current.clip_limit < needs.total_clips)
        suggested.clip_limit = round_up(needs.total_clips, count_step(needs.total_clips));
    suggested.history_limit_mib = suggest_size(current.history_limit_mib, divide_up(needs.total_cost, store::kMib));
    suggested.retention_days =
        suggest_retention(current.retention_days, divide_up(needs.largest_age_ms, store::kDayMs));
    return suggested;
}

Result<LimitReport> check_limits(const Plan& plan, store::Connection& history, std::int64_t now_ms) {
    auto preferences = store::load_preferences(history);
    if (!preferences) return fail(preferences.error());
    auto stored = store::stored_clips(history);
    if (!stored) return fail(stored.error());
    if (stored->cost_overflow) return fail(texts::kHistoryTooLarge);

    LimitReport report;
    report.current = Limits::of(*preferences);
    auto item_limit = store::item_limit_bytes(report.current.item_limit_mib);
    LimitNeeds needs{.total_cost = stored->total_cost};
    for (const Candidate& candidate : plan.candidates) {
        // The binary search relies on the stored hashes being sorted.
        if (std::binary_search(stored->hashes.begin(), stored->hashes.end(), candidate.hash)) {
            ++report.duplicates;
            continue;
        }
        ++report.new_clips;
        if (!add(needs.total_cost, candidate.cost)) return fail(texts::kHistoryTooLarge);
        needs.largest_size = std::max(needs.largest_size, candidate.size);
        // Measured against the current limit, not the suggested one, and by the picture's size
        // alone.
        if (candidate.photo && item_limit && candidate.picture_size > *item_limit) {
            ++report.photos_over_limit;
            report.largest_photo = std::max(report.largest_photo, candidate.picture_size);
        }
        // Clips pinned to a space are kept whatever their age.
        if (!candidate.pinned && candidate.time < now_ms)
            needs.largest_age_ms = std::max(
                needs.largest_age_ms, static_cast<std::uint64_t>(now_ms) - static_cast<std::uint64_t>(candidate.time));
    }
    report.duplicates += plan.repeats;
    needs.total_clips = stored->hashes.size() + report.new_clips;
    // Without new clips nothing is suggested, even if the stored clips already exceed a limit.
    report.suggested = report.new_clips == 0 ? report.current : suggest_limits(report.current, needs);
    return report;
}

Result<Raised> raise_limits(store::Connection& history, const LimitReport& report) {
    auto transaction = store::Transaction::begin(history);
    if (!transaction) return fail(transaction.error());
    auto preferences = store::load_preferences(history);
    if (!preferences) return fail(preferences.error());
    // Compared inside the transaction that also writes, so the limits checked are the ones
    // replaced.
    if (Limits::of(*preferences) != report.current) return Raised::Stale;

    store::Preferences raised = *preferences;
    // Never lowers a limit: 100 with a suggestion of 200 becomes 200, 300 stays 300.
    auto raise = [](std::uint64_t& limit, std::uint64_t suggested) {
        // A suggestion of 0 lifts the limit.
        if (limit != 0 && (suggested == 0 || limit < suggested)) limit = suggested;
    };
    raise(raised.item_limit_mib, report.suggested.item_limit_mib);
    raise(raised.clip_limit, report.suggested.clip_limit);
    raise(raised.history_limit_mib, report.suggested.history_limit_mib);
    raise(raised.retention_days, report.suggested.retention_days);
    if (raised == *preferences) return Raised::Unchanged;
    if (auto saved = store::save_preferences(history, raised); !saved) return fail(saved.error());
    if (auto committed = transaction->commit(); !committed) return fail(committed.error());
    return Raised::Raised;
}

}  // namespace quill::imports

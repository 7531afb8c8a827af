/*
 * Builds the user-facing messages of an import check and an import run, in English and Ukrainian
 * side by side. Numbers become strings first, then go into the templates of texts.h by position,
 * and longer messages grow by appending piece after piece to both languages. The plain functions
 * take counts, and the overloads with a manager name draw the counts from an ImportSource, call
 * the plain ones and add a note when the source has no times of its own. Nothing here keeps state.
 */
#include "imports/summary.h"

#include <cstdio>
#include <string>

#include "imports/texts.h"

namespace quill::imports {
namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;

std::string number(std::uint64_t value) { return std::to_string(value); }

// The buffer leaves ample room: the largest 64-bit byte count in GiB is 17179869184.0, which is 12
// characters.
std::string decimals(double value, int places) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    return buffer;
}

void append(Text& text, const Text& more) {
    text.en += more.en;
    text.uk += more.uk;
}

}  // namespace

// The unit is chosen on the unrounded value: 307200 bytes give "300 KiB", 1572864 give "1.5 MiB",
// and 0 gives "0 KiB".
Text size_text(std::uint64_t bytes) {
    auto value = static_cast<double>(bytes);
    if (value < kMiB) return fill(texts::kKiB, {decimals(value / kKiB, 0)});
    if (value < 1024.0 * kMiB) return fill(texts::kMiB, {decimals(value / kMiB, 1)});
    return fill(texts::kGiB, {decimals(value / (1024.0 * kMiB), 1)});
}

Text check_summary(std::uint64_t items, std::uint64_t spaces, const Plan& plan, const LimitReport& report) {
    Text text =
        fill(texts::kFoundCounts, {number(items), number(spaces), number(report.new_clips), number(report.duplicates)});
    if (plan.privacy != 0 || plan.damaged != 0)
        append(text, fill(texts::kSetAsideCounts, {number(plan.privacy), number(plan.damaged)}));
    if (report.photos_over_limit != 0) {
        Text largest = size_text(report.largest_photo);
        Text photos = fill(texts::kPhotosOverLimit,
                           {number(report.current.item_limit_mib), number(report.photos_over_limit), largest.en});
        // The first fill put the English size into both halves, so the Ukrainian half is filled
        // again with the size in its own unit.
        photos.uk = fill(texts::kPhotosOverLimit.uk,
                         {number(report.current.item_limit_mib), number(report.photos_over_limit), largest.uk});
        append(text, photos);
    }
    if (report.sufficient()) {
        append(text, Text(texts::kLimitsSufficient));
        return text;
    }
    append(text, Text(texts::kRecommendedLimits));
    struct Line {
        TextPair name;
        std::uint64_t current;
        std::uint64_t suggested;
    };
    const Line lines[] = {
        {texts::kItemLimitName, report.current.item_limit_mib, report.suggested.item_limit_mib},
        {texts::kClipLimitName, report.current.clip_limit, report.suggested.clip_limit},
        {texts::kHistoryLimitName, report.current.history_limit_mib, report.suggested.history_limit_mib},
        {texts::kRetentionName, report.current.retention_days, report.suggested.retention_days},
    };
    // Rows can be skipped, so the separator depends on whether a row was written, not on its
    // index.
    bool first = true;
    for (const Line& line : lines) {
        if (line.current == line.suggested) continue;
        if (!first) append(text, Text::same("\n"));
        first = false;
        // A suggested 0 means no limit and is shown as a word, which needs its own form in each
        // language.
        Text suggested = line.suggested == 0 ? Text(texts::kUnlimited) : Text::same(number(line.suggested));
        Text shown = fill(texts::kLimitLine, {line.name.en, number(line.current), suggested.en});
        shown.uk = fill(texts::kLimitLine.uk, {line.name.uk, number(line.current), suggested.uk});
        append(text, shown);
    }
    return text;
}

TextPair check_question(const LimitReport& report) {
    return report.sufficient() ? texts::kImportQuestion : texts::kIncreaseQuestion;
}

// The values must follow the order of the placeholders in kRunCounts; a swap would compile and
// mislabel the counts.
Text run_summary(const RunCounters& counters) {
    return fill(texts::kRunCounts, {number(counters.added), number(counters.duplicates), number(counters.over_limits),
                                    number(counters.privacy), number(counters.damaged)});
}

}  // namespace quill::imports

namespace quill::imports {

Text check_summary(std::string_view manager, const ImportSource& source, const Plan& plan, const LimitReport& report) {
    Text text = check_summary(source.item_count(), source.space_count(), plan, report);
    if (source.times_made_up()) {
        // Set apart from the counts, which it is not one of.
        Text note = fill(texts::kTimesMadeUp, {manager});
        text.en += "\n" + note.en;
        text.uk += "\n" + note.uk;
    }
    return text;
}

// Returns a Text, unlike the plain version's constant pair, because the manager's name is filled
// in here. The question about raising limits names no manager and is shared by both versions.
Text check_question(std::string_view manager, const LimitReport& report) {
    if (!report.sufficient()) return Text(texts::kIncreaseQuestion);
    return fill(texts::kManagerImportQuestion, {manager});
}

Text run_summary(std::string_view manager, const ImportSource& source, const RunCounters& counters) {
    Text text = run_summary(counters);
    if (source.times_made_up()) {
        // Set apart from the counts, which it is not one of.
        Text note = fill(texts::kTimesMadeUp, {manager});
        text.en += "\n" + note.en;
        text.uk += "\n" + note.uk;
    }
    return text;
}

}  // namespace quill::imports

/*
 * Holds the slider steps of the limits and converts between a limit value, a slider position and
 * the text of a field. limit_spec picks the table entry that the other functions take as their
 * argument. Text goes through read_limit, which also serves refreshed_text when it decides whether
 * a field follows a changed stored value. Zero stands for unlimited throughout, so it is handled
 * apart from the numeric steps.
 */
#include "settings/limit_spec.h"

#include <array>
#include <limits>

#include "core/ascii.h"
#include "core/unicode.h"
#include "settings/settings_texts.h"

namespace quill::settings {
namespace {

constexpr std::array<std::uint64_t, 9> kClipSteps{1, 25, 50, 100, 250, 500, 1000, 5000, 10000};
constexpr std::array<std::uint64_t, 9> kSizeSteps{8, 16, 32, 64, 128, 256, 512, 1024, 4096};
constexpr std::array<std::uint64_t, 8> kRetentionSteps{1, 3, 7, 14, 30, 90, 180, 365};

// Indexed by the numeric value of Limit, so the entries must stay in the order of that enum. The
// steps of each must be ascending, as minimum() takes the first one.
const LimitSpec kSpecs[] = {
    {texts::kNumberOfClips, kClipSteps},
    {texts::kHistorySize, kSizeSteps},
    {texts::kPerClip, kSizeSteps},
    {texts::kRetention, kRetentionSteps},
};

bool is_unlimited_text(std::string_view text) {
    // The Ukrainian word must match exactly, because the other comparison ignores case for ASCII
    // letters only.
    if (language() == Language::Ukrainian) return text == texts::kUnlimited.uk;
    return ascii::equal_nocase(text, texts::kUnlimited.en);
}

// An optional "+" and decimal digits only, within 64 bits.
std::optional<std::uint64_t> parse_whole_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Checked at both steps: for 18446744073709551616 the product 18446744073709551610 still
        // fits, and adding the last 6 overflows.
        if (__builtin_mul_overflow(value, 10u, &value) ||
            __builtin_add_overflow(value, static_cast<unsigned>(c - '0'), &value))
            return std::nullopt;
    }
    return value;
}

// Subtracts the smaller from the larger, since an unsigned difference would wrap around.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

const LimitSpec& limit_spec(Limit limit) { return kSpecs[static_cast<int>(limit)]; }

std::string value_text(LimitValue value) {
    if (value == kUnlimited) return std::string(texts::kUnlimited.get());
    return std::to_string(value);
}

std::string exact_value_label(const LimitSpec& spec) { return fill(texts::kExactValue.get(), {spec.label.get()}); }

int place(const LimitSpec& spec, LimitValue value) {
    if (value == kUnlimited) return spec.positions() - 1;
    int best = 0;
    for (int i = 1; i < static_cast<int>(spec.steps.size()); ++i)
        if (distance(spec.steps[i], value) < distance(spec.steps[best], value)) best = i;
    return best;
}

std::optional<LimitValue> value_at(const LimitSpec& spec, int position) {
    if (position < 0 || position >= spec.positions()) return std::nullopt;
    if (position == spec.positions() - 1) return kUnlimited;
    return spec.steps[static_cast<std::size_t>(position)];
}

Result<LimitValue> read_limit(const LimitSpec& spec, std::string_view text) {
    text = unicode::trim(text);
    if (is_unlimited_text(text)) return kUnlimited;
    auto number = parse_whole_number(text);
    if (!number) return fail(Error(fill(texts::kEnterWholeNumber, {spec.label.get()})));
    // Must come before the minimum check, which would refuse a typed 0.
    if (*number == 0) return kUnlimited;
    if (*number < spec.minimum())
        return fail(Error(fill(texts::kBelowMinimum, {spec.label.get(), std::to_string(spec.minimum())})));
    return *number;
}

std::optional<std::string> refreshed_text(const LimitSpec& spec, std::string_view field_text, LimitValue old_stored,
                                          LimitValue new_stored) {
    if (old_stored == new_stored) return std::nullopt;
    auto shown = read_limit(spec, field_text);
    if (!shown) return std::nullopt;
    // With a stored 500 raised to 1000, a field showing 500 or 750 becomes 1000, while 2000 stays.
    // An unlimited field follows only if the old stored value was unlimited too.
    bool follow = *shown == old_stored || (*shown != kUnlimited && (new_stored == kUnlimited || *shown < new_stored));
    if (!follow) return std::nullopt;
    return value_text(new_stored);
}

}  // namespace quill::settings

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/text.h"

// The rules of the History tab's limit controls: a slider over typical values with
// "Unlimited" at its right end, and a field for any exact value. The field is the
// authority; the slider follows it.
namespace quill::settings {

// A limit as stored and shown: 0 is unlimited.
using LimitValue = std::uint64_t;
inline constexpr LimitValue kUnlimited = 0;

struct LimitSpec {
    TextPair label;
    // The numeric positions of the slider, left to right; one more position, unlimited, follows.
    std::span<const std::uint64_t> steps;

    int positions() const { return static_cast<int>(steps.size()) + 1; }
    // The smallest number the field accepts.
    std::uint64_t minimum() const { return steps.front(); }
};

enum class Limit { Clips, HistorySize, ItemSize, Retention };
const LimitSpec& limit_spec(Limit limit);

// "10000", or "Unlimited".
std::string value_text(LimitValue value);
// "Number of clips, exact value": what a screen reader calls the field.
std::string exact_value_label(const LimitSpec& spec);

// The slider position for a value: unlimited at the right end, a number at its nearest
// step (the leftmost of a tie), so a number past the largest step never reads as unlimited.
int place(const LimitSpec& spec, LimitValue value);
// The value of a slider position; nothing for a position outside the slider.
std::optional<LimitValue> value_at(const LimitSpec& spec, int position);

// The field's text as a limit, or the message the save shows for it.
Result<LimitValue> read_limit(const LimitSpec& spec, std::string_view text);

// After an import changed the stored limit from `old_stored` to `new_stored`: the field's new
// text, or nothing when the user's own entry (unlimited, a number at least the new one, or
// unreadable text) should stay.
std::optional<std::string> refreshed_text(const LimitSpec& spec, std::string_view field_text, LimitValue old_stored,
                                          LimitValue new_stored);

}  // namespace quill::settings

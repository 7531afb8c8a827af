/*
 * Supplies the fixed tables behind the panel's filters and decides how the type pop-up and the
 * chips share the kinds. The chosen filter is passed in as a kind string, and type_popup leaves
 * out the kinds whose chips are on show. A pop-up item's tag is a row of the type table, which
 * kind_of_type_tag turns back into a kind. natural_less stands apart and orders names.
 */
#include "panel/filters.h"

#include <algorithm>

#include "core/unicode.h"
#include "panel/panel_texts.h"

namespace quill::panel {
namespace {

// The row number is the tag, so moving a row changes what a tag means. The empty kind must stay
// first, because type_popup places row 0 by itself.
constexpr std::array<TypeRow, 8> kTypeTable{{
    {"", texts::kAllTypes},
    {"text", texts::kKindText},
    {"rich", texts::kKindRich},
    {"url", texts::kKindLinks},
    {"color", texts::kKindColor},
    {"image", texts::kKindImages},
    {"video", texts::kKindVideo},
    {"file", texts::kKindFiles},
}};

// Kinds must be spelled as in the type table, or the pop-up would offer a kind that already has a
// chip.
constexpr std::array<Chip, kChipCount> kChips{{
    {"", texts::kChipAll},
    {"text", texts::kKindText},
    {"url", texts::kKindLinks},
    {"image", texts::kKindImages},
    {"file", texts::kKindFiles},
}};

constexpr std::array<TextPair, 5> kPeriods{
    texts::kAllTime, texts::kToday, texts::kYesterday, texts::kLast7Days, texts::kLast30Days,
};

}  // namespace

std::span<const TypeRow> type_table() { return kTypeTable; }

std::string_view kind_of_type_tag(int tag) {
    // The negative test comes first, as a negative tag cast to size_t would become a huge index.
    if (tag < 0 || static_cast<std::size_t>(tag) >= kTypeTable.size()) return {};
    return kTypeTable[static_cast<std::size_t>(tag)].kind;
}

std::span<const Chip> chip_table() { return kChips; }

bool chip_on(std::size_t chip, std::string_view type_filter) {
    return chip < kChips.size() && kChips[chip].kind == type_filter;
}

std::span<const TextPair> period_presets() { return kPeriods; }

int period_preset_of(int popup_index) {
    return popup_index >= 0 && static_cast<std::size_t>(popup_index) < kPeriods.size() ? popup_index : 0;
}

TypePopup type_popup(const std::array<std::optional<Rect>, kChipCount>& shown_chips, std::string_view type_filter) {
    bool any_chip = false;
    for (const auto& chip : shown_chips) any_chip = any_chip || chip.has_value();

    TypePopup out;
    out.items.push_back({std::string((any_chip ? texts::kMoreTypes : texts::kAllTypes).get()), 0});
    for (std::size_t row = 1; row < kTypeTable.size(); ++row) {
        bool on_a_chip = false;
        for (std::size_t k = 0; k < kChips.size(); ++k)
            on_a_chip = on_a_chip || (shown_chips[k] && kChips[k].kind == kTypeTable[row].kind);
        if (on_a_chip) continue;
        // Taken before the push, so the size is the index the new item will get. With all chips
        // shown and "color" as the filter, the items are the first one, rich, color and video:
        // selected is 2, while the tag is 4.
        if (kTypeTable[row].kind == type_filter) out.selected = out.items.size();
        out.items.push_back({std::string(kTypeTable[row].label.get()), static_cast<int>(row)});
    }
    // A filter that belongs to a shown chip leaves selected at 0, so the pop-up stays plain.
    out.tinted = out.selected != 0;
    return out;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -1, 0 or 1 as `a` sorts before, with or after `b`.
int natural_compare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            std::size_t a_end = i;
            std::size_t b_end = j;
            while (a_end < a.size() && is_digit(a[a_end])) ++a_end;
            while (b_end < b.size() && is_digit(b[b_end])) ++b_end;
            std::string_view x = a.substr(i, a_end - i);
            std::string_view y = b.substr(j, b_end - j);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            // Without leading zeros the longer run is the larger number, so 2 comes before 10.
            // Nothing is converted to an integer, so long runs cannot overflow.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (int order = x.compare(y); order != 0) return order < 0 ? -1 : 1;
            i = a_end;
            j = b_end;
            continue;
        }
        // At most one side is at a digit here. Its piece is then empty and sorts first, which puts
        // "1a" before "b".
        std::size_t a_end = i;
        std::size_t b_end = j;
        while (a_end < a.size() && !is_digit(a[a_end])) ++a_end;
        while (b_end < b.size() && !is_digit(b[b_end])) ++b_end;
        std::string x = unicode::lower(a.substr(i, a_end - i));
        std::string y = unicode::lower(b.substr(j, b_end - j));
        // Compared a piece at a time: the shorter piece may be a prefix ("App" and "Apps").
        std::size_t common = std::min(x.size(), y.size());
        if (int order = x.compare(0, common, y, 0, common); order != 0) return order < 0 ? -1 : 1;
        if (x.size() != y.size()) {
            // "App 2" and "Apps": the piece that ends first sorts first.
            return x.size() < y.size() ? -1 : 1;
        }
        i = a_end;
        j = b_end;
    }
    // All shared pieces were equal, so the name that has run out sorts first: "App 2" before "App
    // 2b".
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return 0;
}

}  // namespace

bool natural_less(std::string_view a, std::string_view b) {
    int order = natural_compare(a, b);
    if (order != 0) return order < 0;
    // Breaks ties by bytes, so different names never count as equal: "App 07" comes before "App
    // 7".
    return a < b;
}

}  // namespace quill::panel

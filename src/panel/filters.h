#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "panel/geometry.h"

// The panel's filters: the type table behind the type pop-up, the five chips, and the
// period presets. The filter state itself lives with the panel.
namespace quill::panel {

struct TypeRow {
    std::string_view kind;  // empty: every kind
    TextPair label;
};
// Row index = the pop-up item's tag.
std::span<const TypeRow> type_table();
// The kind of a type pop-up tag; tags outside the table clear the filter.
std::string_view kind_of_type_tag(int tag);

struct Chip {
    std::string_view kind;
    TextPair label;
};
std::span<const Chip> chip_table();
// Chip k is on when the filter is its kind ("All" when no kind is filtered).
bool chip_on(std::size_t chip, std::string_view type_filter);

// Names in the order a person sorts them: letters without regard to case, runs of digits by
// their value ("App 2" before "App 10"); names that differ only so, as stored.
bool natural_less(std::string_view a, std::string_view b);

std::span<const TextPair> period_presets();
// An index outside the presets counts as the first ("All Time").
int period_preset_of(int popup_index);

struct PopupItem {
    std::string title;
    int tag = 0;
};
struct TypePopup {
    std::vector<PopupItem> items;
    std::size_t selected = 0;
    // An item other than the first is chosen: the pop-up is tinted with the accent.
    bool tinted = false;
};
// The pop-up holds the kinds that no shown chip offers.
TypePopup type_popup(const std::array<std::optional<Rect>, kChipCount>& shown_chips, std::string_view type_filter);

}  // namespace quill::panel

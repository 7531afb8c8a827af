#include "panel/filters.h"

#include "panel/panel_texts.h"

namespace quill::panel {
namespace {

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
        if (kTypeTable[row].kind == type_filter) out.selected = out.items.size();
        out.items.push_back({std::string(kTypeTable[row].label.get()), static_cast<int>(row)});
    }
    out.tinted = out.selected != 0;
    return out;
}

}  // namespace quill::panel

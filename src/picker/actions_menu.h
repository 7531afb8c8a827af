#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/actions.h"
#include "store/records.h"
#include "store/spaces.h"

namespace quill::picker {

// One entry of the clip actions menu; a separator has neither title nor tag.
struct MenuEntry {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string title;
    app::ActionCode tag = 0;
    std::vector<MenuEntry> submenu;

    bool operator==(const MenuEntry&) const = default;
};

// The menu for the selected clip (none when nothing is selected or it has vanished) and
// the space the panel shows. Empty when there is nothing to offer.
std::vector<MenuEntry> clip_actions_menu(const std::optional<store::ClipRecord>& clip,
                                         std::span<const store::Space> spaces, bool space_filter_set);

}  // namespace quill::picker

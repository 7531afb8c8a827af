#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/records.h"
#include "store/spaces.h"

namespace quill::panel {

// What an item of the clip actions menu does; the panel gives each its action code.
enum class ClipAction {
    Paste,
    Copy,
    PastePlainText,
    Preview,
    NameClip,
    OpenClip,
    RecognizeText,
    SaveImage,
    PinToSpace,  // with `MenuEntry::space`
    Unpin,
    DeleteClip,
    RenameSpace,
    DeleteSpace,
};

// One entry of the menu; a separator has neither title nor action, a submenu its entries.
struct MenuEntry {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string title;
    ClipAction action = ClipAction::Paste;
    std::int64_t space = 0;
    std::vector<MenuEntry> submenu;

    bool operator==(const MenuEntry&) const = default;
};

// The menu for the selected clip (none when nothing is selected or it has vanished) and
// the space the panel shows. Empty when there is nothing to offer.
std::vector<MenuEntry> clip_actions_menu(const std::optional<store::ClipRecord>& record,
                                         std::span<const store::Space> spaces, bool space_filter_set);

}  // namespace quill::panel

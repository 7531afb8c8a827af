/*
 * Builds the clip actions menu as plain data: entries for the selected clip come first, then those
 * for the space being shown. The two groups depend on separate inputs, so either can appear alone,
 * and with neither the result is empty.
 */
#include "panel/actions_menu.h"

#include "clip/clip_builder.h"
#include "panel/clip_action_texts.h"

namespace quill::panel {
namespace {

MenuEntry item(TextPair title, ClipAction action) {
    return {MenuEntry::Kind::Item, std::string(title.get()), action, 0, {}};
}
// The action here only fills the field, so a caller has to look at the kind before acting on an
// entry.
MenuEntry separator() { return {MenuEntry::Kind::Separator, {}, ClipAction::Paste, 0, {}}; }

}  // namespace

std::vector<MenuEntry> clip_actions_menu(const std::optional<store::ClipRecord>& record,
                                         std::span<const store::Space> spaces, bool space_filter_set) {
    using enum ClipAction;
    std::vector<MenuEntry> menu;
    if (record) {
        menu.push_back(item(texts::kPaste, Paste));
        menu.push_back(item(texts::kCopy, Copy));
        menu.push_back(item(texts::kPastePlainText, PastePlainText));
        menu.push_back(item(texts::kPreview, Preview));
        menu.push_back(item(texts::kNameClip, NameClip));
        // A web host wins over the file kind, so at most one entry carries OpenClip; other clips
        // get none.
        if (!record->web_host.empty())
            menu.push_back(item(texts::kOpenInBrowser, OpenClip));
        else if (record->kind == clip::kFileKind)
            menu.push_back(item(texts::kShowInFileManager, OpenClip));
        if (record->kind == clip::kImageKind) {
            menu.push_back(item(texts::kRecognizeText, RecognizeText));
            menu.push_back(item(texts::kSaveImage, SaveImage));
        }
        menu.push_back(separator());
        // The submenu's entries share one action and differ by space id. With no spaces the
        // submenu is still added, but empty.
        MenuEntry pin{MenuEntry::Kind::Submenu, std::string(texts::kPinToSpace.get()), PinToSpace, 0, {}};
        for (const store::Space& space : spaces)
            pin.submenu.push_back({MenuEntry::Kind::Item, store::space_display_name(space), PinToSpace, space.id, {}});
        menu.push_back(std::move(pin));
        if (record->space) menu.push_back(item(texts::kUnpin, Unpin));
        menu.push_back(separator());
        menu.push_back(item(texts::kDeleteClip, DeleteClip));
    }
    if (space_filter_set) {
        menu.push_back(item(texts::kRenameSpace, RenameSpace));
        menu.push_back(item(texts::kDeleteThisSpace, DeleteSpace));
    }
    return menu;
}

}  // namespace quill::panel

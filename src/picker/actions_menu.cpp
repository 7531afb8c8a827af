/*
 * Lists the actions on offer as plain values: titles paired with action codes, and one nested list
 * for the spaces. The clip part and the space part are decided separately, so either can appear
 * without the other, and with neither the list stays empty.
 */
#include "picker/actions_menu.h"

#include "capture/clip_builder.h"
#include "picker/clip_action_texts.h"

namespace quill::picker {
namespace {

MenuEntry item(TextPair title, app::ActionCode tag) { return {MenuEntry::Kind::Item, std::string(title.get()), tag, {}}; }
MenuEntry separator() { return {MenuEntry::Kind::Separator, {}, 0, {}}; }

}  // namespace

std::vector<MenuEntry> clip_actions_menu(const std::optional<store::ClipRecord>& clip,
                                         std::span<const store::Space> spaces, bool space_filter_set) {
    using namespace app::action;
    std::vector<MenuEntry> menu;
    if (clip) {
        menu.push_back(item(texts::kPaste, kPaste));
        menu.push_back(item(texts::kCopy, kCopy));
        menu.push_back(item(texts::kPastePlainText, kPastePlainText));
        menu.push_back(item(texts::kPreview, kPreview));
        menu.push_back(item(texts::kNameClip, kNameClip));
        // Both branches carry the same tag and differ only in title. A web host takes precedence
        // over the file kind, and a clip with neither gets no open entry.
        if (!clip->web_host.empty())
            menu.push_back(item(texts::kOpenInBrowser, kOpenClip));
        else if (clip->kind == capture::kFileKind)
            menu.push_back(item(texts::kShowInFileManager, kOpenClip));
        if (clip->kind == capture::kImageKind) {
            menu.push_back(item(texts::kRecognizeText, kRecognizeText));
            menu.push_back(item(texts::kSaveImage, kSaveImage));
        }
        menu.push_back(separator());
        // The parent's tag stays 0; the target space is encoded in each child's tag by pin_item.
        // With no spaces the submenu is still added, empty.
        MenuEntry pin{MenuEntry::Kind::Submenu, std::string(texts::kPinToSpace.get()), 0, {}};
        for (const store::Space& space : spaces)
            pin.submenu.push_back({MenuEntry::Kind::Item, store::space_display_name(space), app::pin_item(space.id), {}});
        menu.push_back(std::move(pin));
        if (clip->space) menu.push_back(item(texts::kUnpin, kUnpin));
        menu.push_back(separator());
        menu.push_back(item(texts::kDeleteClip, kDeleteClip));
    }
    // Does not depend on the clip: with none selected, these two are the whole menu.
    if (space_filter_set) {
        menu.push_back(item(texts::kRenameSpace, kRenameSpace));
        menu.push_back(item(texts::kDeleteThisSpace, kDeleteSpace));
    }
    return menu;
}

}  // namespace quill::picker

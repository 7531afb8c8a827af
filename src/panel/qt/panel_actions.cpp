/*
 * Carries out the history panel's actions: picking clips, filtering, editing spaces and dragging
 * cards out. A code enters through perform, which routes it to a handler. The handlers share
 * open_, the record of the open panel, and the ones that need a panel check it first. Filter
 * handlers change that record, then refresh the chips or the spaces, then reload the list. Picks
 * set the selection before write reads it. A drag reports its result as a posted event, since
 * start_drag returns nothing.
 */
#include <unistd.h>

#include <QCoreApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>

#include "app/alerts.h"
#include "app/linux_texts.h"
#include "drag/drag_offer.h"
#include "output/output_texts.h"
#include "panel/qt/file_manager.h"
#include "panel/qt/history_panel.h"
#include "panel/qt/open_panel.h"
#include "panel/clip_action_texts.h"
#include "panel/filters.h"
#include "panel/panel_texts.h"
#include "store/records.h"
#include "store/spaces.h"
#include "store/state.h"
#include "app/qt/qt_text.h"

namespace quill::panel::qt {

using namespace app::action;


// Codes that carry an index or a space id are tested first, because one handler serves a whole
// range of them; the switch takes the single codes. An unknown code counts as success and does
// nothing.
Result<> HistoryPanel::perform(app::ActionCode code) {
    if (app::is_card_click(code)) return click_card(static_cast<std::size_t>(app::card_index(code)));
    if (app::is_pin_item(code)) return actions_.pin(app::space_of_pin_item(code));
    if (app::is_space_row(code)) return choose_space(app::space_of_row(code));
    // Both ends of the range belong to it, and the distance from the first code is the index:
    // kFirstTypeChip + 2 picks chip 2. Quick picks are decoded in the same way.
    if (code >= kFirstTypeChip && code <= kLastTypeChip)
        return choose_chip(static_cast<std::size_t>(code - kFirstTypeChip));
    if (code >= kFirstQuickPick && code <= kLastQuickPick)
        return quick_pick(static_cast<std::size_t>(code - kFirstQuickPick));
    switch (code) {
        case kSearchChanged:
        case kFilterChanged: return reload_from_start();
        case kListMore: return list_more();
        case kNewSpace: return new_space();
        case kClipActions:
            // With no open panel this answers with an error, where the selection codes below
            // quietly do nothing.
            if (!open_) return fail(panel::texts::kOpenHistoryFirst);
            return show_menu(std::nullopt);
        case kPaste: return write(output::OutputMode::Paste);
        case kCopy: return write(output::OutputMode::Copy);
        case kPastePlainText: return write(output::OutputMode::PastePlainText);
        case kPreview: return actions_.preview();
        case kNameClip: return actions_.rename();
        case kDeleteClip: return actions_.remove();
        case kRecognizeText: return actions_.recognize_text();
        case kSaveImage: return actions_.save_image();
        case kUnpin: return actions_.pin(std::nullopt);
        case kClosePanel: controller_.close_panel(); return {};
        // From card 3 this selects card 2; from card 0 it selects 0 again, so the index never goes
        // below zero.
        case kSelectPrevious:
            if (open_ && open_->cards.count() > 0)
                select(open_->view->strip().selected() == 0 ? 0 : open_->view->strip().selected() - 1);
            return {};
        case kSelectNext:
            if (open_ && open_->cards.count() > 0) select(open_->view->strip().selected() + 1);
            return {};
        case kSelectFirst:
            if (open_ && open_->cards.count() > 0) select(0);
            return {};
        // The count must be checked first: an empty list has no last card, and count() - 1 would
        // not be an index.
        case kSelectLast:
            if (open_ && open_->cards.count() > 0) select(open_->cards.count() - 1);
            return {};
        case kFocusSearch: controller_.focus_panel(); return {};
        case kDeleteSpace: return delete_space();
        case kRenameSpace: return rename_space();
        case kOpenClip: return actions_.open();
        // Passes the tag stored with the pop-up's current item, not its position, because
        // choose_type looks the kind up by tag. With no panel open it succeeds without doing
        // anything.
        case kTypePopup: return open_ ? choose_type(open_->view->type_popup().currentData().toInt()) : Result<>{};
        case kToggleSidebar: return toggle_sidebar();
        default: return {};
    }
}

// --- Picking.

Result<> HistoryPanel::write(output::OutputMode mode) {
    if (!open_) return fail(output::texts::kSelectClipFirst);
    // The close callback may run inside the write, so open_ is used only to build the request and
    // is not touched once the write has returned.
    output::WriteRequest request{selected_clip(), mode, controller_.preferences().copy_only, open_->target,
                                 [this] { controller_.close_panel(); }};
    output::OutputServices services{*services_.clipboard, *services_.windows, *services_.paste_access,
                                    controller_.clock(), ::getpid()};
    auto outcome = output::write_selected_clip(controller_.store(), request, services);
    if (!outcome) return fail(outcome.error());
    // Pending work means the paste is not finished when the write returns. paste_ receives it
    // before the tick is started, so a tick that follows finds it in place.
    if (outcome->pending) {
        paste_.start(*outcome->pending);
        controller_.start_tick();
    }
    if (outcome->status) controller_.show_status_text(std::string(outcome->status->get()));
    return {};
}

// Ignores an index past the end of the list. A double click on card 4 selects card 4 if it is not
// selected yet, then pastes, since write works on the selected clip.
Result<> HistoryPanel::click_card(std::size_t index) {
    if (!open_ || index >= open_->cards.count()) return {};
    // Copied before select is called, so nothing that the selection sets off can change how this
    // click is treated.
    bool double_click = double_click_;
    if (index != open_->view->strip().selected()) select(index);
    if (double_click) return write(output::OutputMode::Paste);
    return {};
}

// The selection has to move first, because write takes its clip from there. With two cards in the
// list, index 2 is out of range and nothing is pasted.
Result<> HistoryPanel::quick_pick(std::size_t index) {
    if (!open_ || index >= open_->cards.count()) return {};
    select(index);
    return write(output::OutputMode::Paste);
}

// --- Filters and the sidebar.

Result<> HistoryPanel::choose_type(int tag) {
    // The pop-up and the chips set the same type_filter, so the later choice replaces the earlier
    // one. The filter is stored before the chips are refreshed, so that they can show the new
    // value.
    if (!open_) return {};
    open_->type_filter = std::string(panel::kind_of_type_tag(tag));
    refresh_chips();
    return reload_from_start();
}

// The chip must be a valid index into chip_table, as it is not checked here; perform keeps to that
// by testing the code range first.
Result<> HistoryPanel::choose_chip(std::size_t chip) {
    if (!open_) return {};
    open_->type_filter = std::string(panel::chip_table()[chip].kind);
    refresh_chips();
    return reload_from_start();
}

// Space 0 stands for no space filter, while id 7 filters by space 7. The filter changes before the
// spaces are rebuilt. If the rebuild fails, the new filter stays set and the list is not reloaded.
Result<> HistoryPanel::choose_space(std::int64_t space) {
    if (!open_) return {};
    open_->space_filter = space == 0 ? std::nullopt : std::optional<std::int64_t>(space);
    if (auto built = build_spaces(); !built) return built;
    return reload_from_start();
}

Result<> HistoryPanel::toggle_sidebar() {
    if (!open_) return {};
    bool collapsed = !open_->sidebar_collapsed;
    // The store is written first: if that fails, the flag and the layout stay as they were and
    // still agree with what is saved.
    if (auto written = store::write_sidebar_collapsed(controller_.store(), collapsed); !written) return written;
    CardStrip& strip = open_->view->strip();
    // Has to be asked before the layout changes, because the new strip size can alter which cards
    // are in view.
    bool was_visible = strip.selected_visible();
    open_->sidebar_collapsed = collapsed;
    apply_layout();
    if (auto built = build_sidebar(); !built) return built;
    strip.resize_strip();
    // Scrolls back to the selected card only if it was in view before the change, so someone who
    // had scrolled away from it keeps their place.
    if (was_visible && open_->cards.count() > 0) strip.scrollTo(open_->cards.index(static_cast<int>(strip.selected())));
    return strip.draw(true);
}

// Ending the dialog without a name is no error and creates nothing. A created space is chosen at
// once; with no panel open it is still created, and choose_space then has nothing to do.
Result<> HistoryPanel::new_space() {
    auto name = ask_text(panel::texts::kNewSpace.get(), "");
    if (!name) return {};
    auto created = store::create_space(controller_.store(), *name);
    if (!created) return fail(created.error());
    return choose_space(*created);
}

// Reads the spaces from the store again instead of using the list held in open_, and stops quietly
// if the filtered space is no longer there.
Result<> HistoryPanel::rename_space() {
    if (!open_ || !open_->space_filter) return {};
    auto spaces = store::list_spaces(controller_.store());
    if (!spaces) return fail(spaces.error());
    auto space = std::ranges::find(*spaces, *open_->space_filter, &store::Space::id);
    if (space == spaces->end()) return {};
    std::string shown = store::space_display_name(*space);
    auto name = ask_text(panel::texts::kSpaceName.get(), shown);
    // The answer is compared with the name the dialog showed, so accepting it unchanged writes
    // nothing to the store.
    if (!name || *name == shown) return {};
    if (auto renamed = store::rename_space(controller_.store(), space->id, *name); !renamed) return renamed;
    // Choosing the same space again runs the rebuild of the spaces and the reload after the
    // rename.
    return choose_space(space->id);
}

Result<> HistoryPanel::delete_space() {
    if (!open_ || !open_->space_filter) return {};
    // Copied before the dialog opens, so the space that was current when the question was asked is
    // the one deleted.
    std::int64_t space = *open_->space_filter;
    bool confirmed = app::confirm(controller_.dialogs(), panel::texts::kDeleteSpaceQuestion.get(),
                                  panel::texts::kDeleteSpaceDetail.get());
    // The outcome is held until the end, so that the focus returns to the panel after a refusal or
    // a failed deletion too. A successful deletion moves to space 0, since the old filter would
    // name a space that is gone.
    Result<> done;
    if (confirmed) {
        if (auto deleted = store::delete_space(controller_.store(), space); !deleted)
            done = fail(deleted.error());
        else
            done = choose_space(0);
    }
    controller_.focus_panel();
    return done;
}

// --- What the clip actions need of the panel.

std::vector<std::string> HistoryPanel::search_words() const {
    return open_ ? open_->cards.search_words() : std::vector<std::string>{};
}

// Whatever the answer, the panel takes the focus back from its dialog, so that the tick does
// not close a panel without focus.
bool HistoryPanel::confirm(std::string_view message, std::string_view detail) {
    bool confirmed = app::confirm(controller_.dialogs(), message, detail);
    controller_.focus_panel();
    return confirmed;
}

// An empty result means that no text was given, which new_space and rename_space take as a
// cancelled change.
std::optional<std::string> HistoryPanel::ask_text(std::string_view message, std::string_view initial) {
    auto text = app::ask_text(controller_.dialogs(), message, initial);
    controller_.focus_panel();
    return text;
}

void HistoryPanel::focus_panel() { controller_.focus_panel(); }

void HistoryPanel::show_status(std::string_view text) { controller_.show_status_text(std::string(text)); }

bool HistoryPanel::open_url(std::string_view url) { return controller_.desktop().open_url(url); }

// An empty list is reported as a missing file, before the file manager is asked for anything.
Result<> HistoryPanel::show_files(std::span<const std::string> uris) {
    if (uris.empty()) return fail(app::linux_text::kFileGone);
    QStringList files;
    for (const std::string& uri : uris) files << app::qt::qt_text(uri);
    if (!show_in_file_manager(files)) return fail(panel::texts::kFileManagerFailed);
    return {};
}

void HistoryPanel::close_panel() { controller_.close_panel(); }

// --- Dragging a card out.

void HistoryPanel::start_drag(std::size_t index) {
    if (!open_ || index >= open_->cards.count()) return;
    std::int64_t clip = open_->cards.clips()[index];
    auto content = store::read_payload(controller_.store(), clip);
    // A failed read and a failed preparation end up in the same Result, so the one check below
    // reports both as a failed drag.
    Result<drag::DragOffer> offer = content ? drag::prepare_drag(*content, services_.drag_folder)
                                            : Result<drag::DragOffer>(std::unexpected(content.error()));
    if (!offer) {
        post(app::ControllerEvent::drag_finished(app::DragOutcome::Failed));
        return;
    }
    auto* data = new QMimeData();
    QList<QUrl> urls;
    for (const std::string& uri : offer->uris) urls << QUrl(app::qt::qt_text(uri));
    // Set only when there are addresses, so the drop target is not offered an empty list of them.
    if (!urls.isEmpty()) data->setUrls(urls);
    if (offer->text) data->setText(app::qt::qt_text(*offer->text));
    if (offer->html) data->setHtml(app::qt::qt_text(*offer->html));
    for (const auto& [mime, bytes] : offer->data)
        data->setData(app::qt::qt_text(mime),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));

    // Not a child of the panel: a drop that copies closes the panel, while the drop target may
    // still be reading the data. The X11 drag support deletes it once the target is done.
    auto* dragging = new QDrag(QCoreApplication::instance());
    // The drag takes ownership of the data, so nothing here deletes it.
    dragging->setMimeData(data);
    // The picture fits in 96 by 96 with its proportions kept: a 400 by 200 thumbnail becomes 96 by
    // 48. A card without a thumbnail sets no picture.
    if (const Card* card = open_->cards.card(index); card && !card->thumbnail.isNull())
        dragging->setPixmap(
            QPixmap::fromImage(card->thumbnail.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Must be set before exec, which keeps handling events until the drop, so other panel code can
    // run in the meantime. After exec only locals and post are used, as the panel may have closed.
    controller_.set_drag_in_progress(true);
    // Copying is the one action offered. Any other answer, such as that of a cancelled drag,
    // counts as nothing copied: the files are discarded and the outcome is Nothing.
    Qt::DropAction done = dragging->exec(Qt::CopyAction, Qt::CopyAction);
    bool copied = done == Qt::CopyAction;
    // A drop that copied nothing needs none of the files made for it.
    if (!copied) drag::discard_drag_files(*offer);
    post(app::ControllerEvent::drag_finished(copied ? app::DragOutcome::Copied : app::DragOutcome::Nothing));
}

}  // namespace quill::panel::qt

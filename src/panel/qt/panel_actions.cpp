#include <unistd.h>

#include <QCoreApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <fstream>

#include "app/alerts.h"
#include "app/linux_texts.h"
#include "capture/recognition_worker.h"
#include "capture/status_texts.h"
#include "clip/clip_builder.h"
#include "clip/clip_text.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/unicode.h"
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
#include "app/qt/dialogs.h"

namespace quill::panel::qt {

using namespace app::action;

namespace {

// The first picture among the clip's representations.
const Representation* first_image(const ClipContent& content) {
    for (const ClipItem& item : content)
        for (const Representation& rep : item.representations)
            if (clip::is_image_type(rep.type)) return &rep;
    return nullptr;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Written beside the target and renamed over it, so a failed write leaves no half file.
Result<> write_file(const std::filesystem::path& path, const Bytes& data) {
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out.flush()) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return fail(panel::texts::kCannotWriteFile);
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return fail(panel::texts::kCannotWriteFile);
    }
    return {};
}

}  // namespace

Result<> HistoryPanel::perform(app::ActionCode code) {
    if (app::is_card_click(code)) return click_card(static_cast<std::size_t>(app::card_index(code)));
    if (app::is_pin_item(code)) return pin(app::space_of_pin_item(code));
    if (app::is_space_row(code)) return choose_space(app::space_of_row(code));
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
            if (!open_) return fail(panel::texts::kOpenHistoryFirst);
            return show_menu(std::nullopt);
        case kPaste: return write(output::OutputMode::Paste);
        case kCopy: return write(output::OutputMode::Copy);
        case kPastePlainText: return write(output::OutputMode::PastePlainText);
        case kPreview: return preview();
        case kNameClip: return rename_clip();
        case kDeleteClip: return delete_clip();
        case kRecognizeText: return recognize_text();
        case kSaveImage: return save_image();
        case kUnpin: return unpin();
        case kClosePanel: controller_.close_panel(); return {};
        case kSelectPrevious:
            if (open_ && open_->cards.count() > 0)
                select(open_->view->strip().selected() == 0 ? 0 : open_->view->strip().selected() - 1);
            return {};
        case kSelectNext:
            if (open_ && open_->cards.count() > 0) select(open_->view->strip().selected() + 1);
            return {};
        case kFocusSearch: controller_.focus_panel(); return {};
        case kDeleteSpace: return delete_space();
        case kRenameSpace: return rename_space();
        case kOpenClip: return open_clip();
        case kTypePopup: return open_ ? choose_type(open_->view->type_popup().currentData().toInt()) : Result<>{};
        case kToggleSidebar: return toggle_sidebar();
        default: return {};
    }
}

// --- Picking.

Result<> HistoryPanel::write(output::OutputMode mode) {
    if (!open_) return fail(output::texts::kSelectClipFirst);
    output::WriteRequest request{selected_clip(), mode, controller_.preferences().copy_only, open_->target,
                                 [this] { controller_.close_panel(); }};
    output::OutputServices services{*services_.clipboard, *services_.windows, *services_.paste_access,
                                    controller_.clock(), ::getpid()};
    auto outcome = output::write_selected_clip(controller_.store(), request, services);
    if (!outcome) return fail(outcome.error());
    if (outcome->pending) {
        paste_.start(*outcome->pending);
        controller_.start_tick();
    }
    if (outcome->status) controller_.show_status_text(std::string(outcome->status->get()));
    return {};
}

Result<> HistoryPanel::click_card(std::size_t index) {
    if (!open_ || index >= open_->cards.count()) return {};
    bool double_click = double_click_;
    if (index != open_->view->strip().selected()) select(index);
    if (double_click) return write(output::OutputMode::Paste);
    return {};
}

Result<> HistoryPanel::quick_pick(std::size_t index) {
    if (!open_ || index >= open_->cards.count()) return {};
    select(index);
    return write(output::OutputMode::Paste);
}

// --- Filters and the sidebar.

Result<> HistoryPanel::choose_type(int tag) {
    if (!open_) return {};
    open_->type_filter = std::string(panel::kind_of_type_tag(tag));
    refresh_chips();
    return reload_from_start();
}

Result<> HistoryPanel::choose_chip(std::size_t chip) {
    if (!open_) return {};
    open_->type_filter = std::string(panel::chip_table()[chip].kind);
    refresh_chips();
    return reload_from_start();
}

Result<> HistoryPanel::choose_space(std::int64_t space) {
    if (!open_) return {};
    open_->space_filter = space == 0 ? std::nullopt : std::optional<std::int64_t>(space);
    if (auto built = build_spaces(); !built) return built;
    return reload_from_start();
}

Result<> HistoryPanel::toggle_sidebar() {
    if (!open_) return {};
    bool collapsed = !open_->sidebar_collapsed;
    if (auto written = store::write_sidebar_collapsed(controller_.store(), collapsed); !written) return written;
    CardStrip& strip = open_->view->strip();
    bool was_visible = strip.selected_visible();
    open_->sidebar_collapsed = collapsed;
    apply_layout();
    if (auto built = build_sidebar(); !built) return built;
    strip.resize_strip();
    if (was_visible && open_->cards.count() > 0) strip.scrollTo(open_->cards.index(static_cast<int>(strip.selected())));
    return strip.draw(true);
}

Result<> HistoryPanel::new_space() {
    auto name = app::ask_text(controller_.dialogs(), panel::texts::kNewSpace.get(), "");
    if (!name) return {};
    auto created = store::create_space(controller_.store(), *name);
    if (!created) return fail(created.error());
    return choose_space(*created);
}

Result<> HistoryPanel::rename_space() {
    if (!open_ || !open_->space_filter) return {};
    auto spaces = store::list_spaces(controller_.store());
    if (!spaces) return fail(spaces.error());
    auto space = std::ranges::find(*spaces, *open_->space_filter, &store::Space::id);
    if (space == spaces->end()) return {};
    std::string shown = store::space_display_name(*space);
    auto name = app::ask_text(controller_.dialogs(), panel::texts::kSpaceName.get(), shown);
    if (!name || *name == shown) return {};
    if (auto renamed = store::rename_space(controller_.store(), space->id, *name); !renamed) return renamed;
    return choose_space(space->id);
}

Result<> HistoryPanel::delete_space() {
    if (!open_ || !open_->space_filter) return {};
    std::int64_t space = *open_->space_filter;
    bool confirmed = app::confirm(controller_.dialogs(), panel::texts::kDeleteSpaceQuestion.get(),
                                  panel::texts::kDeleteSpaceDetail.get());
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

// --- Clip actions.

Result<std::int64_t> HistoryPanel::required_clip() const {
    auto clip = selected_clip();
    if (!clip) return fail(output::texts::kSelectClipFirst);
    return *clip;
}

Result<> HistoryPanel::preview() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    store::Connection& store = controller_.store();
    auto record = store::read_clip(store, *clip);
    if (!record) return fail(record.error());
    if (!*record) return fail(panel::texts::kClipAlreadyDeleted);
    auto content = store::read_payload(store, *clip);
    if (!content) return fail(content.error());
    auto recognized = store::read_recognized_text(store, *clip);
    if (!recognized) return fail(recognized.error());

    platform::Preview shown;
    shown.title = (*record)->title.empty() ? std::string(panel::texts::kClipPreview.get()) : (*record)->title;
    shown.close_button = panel::texts::kClose.get();
    if (const Representation* image = first_image(*content); image && services_.images != nullptr)
        shown.image = services_.images->thumbnail(image->data, 1000);
    if (!shown.image && ((*record)->kind == clip::kFileKind || (*record)->kind == clip::kImageKind)) {
        auto thumbnail = store::read_thumbnail(store, *clip);
        if (thumbnail && !thumbnail->empty()) shown.image = std::move(*thumbnail);
    }
    std::string text = clip::clip_text(*content);
    if (shown.image) {
        shown.text = (*record)->kind == clip::kFileKind ? text : *recognized;
    } else {
        shown.text = text.empty() ? *recognized : text;
    }
    controller_.dialogs().preview(shown);
    controller_.focus_panel();
    return {};
}

Result<> HistoryPanel::rename_clip() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    auto record = store::read_clip(controller_.store(), *clip);
    if (!record) return fail(record.error());
    if (!*record) return {};
    auto title = app::ask_text(controller_.dialogs(), panel::texts::kClipName.get(), (*record)->title);
    if (!title) return {};
    if (auto renamed = store::rename_clip(controller_.store(), *clip, *title); !renamed) return fail(renamed.error());
    return reload_keeping();
}

Result<> HistoryPanel::delete_clip() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    if (!app::confirm(controller_.dialogs(), panel::texts::kDeleteClipQuestion.get(),
                      panel::texts::kDeleteClipDetail.get()))
        return {};
    if (auto deleted = store::delete_clip(controller_.store(), *clip); !deleted) return fail(deleted.error());
    return reload_keeping();
}

Result<> HistoryPanel::recognize_text() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    TextPair answer = capture::request_recognition(controller_.recognition(), *clip);
    if (answer.en != capture::kRecognizing.en) return fail(answer);
    controller_.show_status_text(std::string(answer.get()));
    return {};
}

Result<> HistoryPanel::save_image() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    auto content = store::read_payload(controller_.store(), *clip);
    if (!content) return fail(content.error());
    const Representation* image = first_image(*content);
    if (image == nullptr) return fail(capture::kSelectImage);
    auto extension = clip::image_extension(image->type);
    if (!extension) return fail(panel::texts::kUnknownImageFormat);

    // The picture's own format first, written as it is; PNG or JPEG on request, converted.
    std::vector<std::string> extensions{std::string(*extension)};
    for (const char* other : {"png", "jpg"})
        if (std::ranges::find(extensions, other) == extensions.end()) extensions.emplace_back(other);
    platform::SaveFileChoice choice;
    choice.title = panel::texts::kSaveImageTitle.get();
    choice.suggested_name = "Quillstack." + std::string(*extension);
    for (const std::string& ext : extensions)
        choice.filters.push_back(fill(panel::texts::kImageFilter, {upper(ext), ext}).get());
    auto chosen = controller_.dialogs().choose_save_file(choice);
    if (!chosen) return {};
    if (chosen->empty() || !chosen->is_absolute()) return fail(panel::texts::kFilePathUnavailable);

    std::string wanted = chosen->extension().string();
    if (!wanted.empty()) wanted.erase(0, 1);
    for (char& c : wanted)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (wanted == "jpeg") wanted = "jpg";
    if (wanted.empty() || wanted == *extension) return write_file(*chosen, image->data);
    if (wanted != "png" && wanted != "jpg") return write_file(*chosen, image->data);
    if (services_.images == nullptr) return fail(panel::texts::kCannotWriteFile);
    auto converted = services_.images->convert(
        image->data, wanted == "png" ? platform::ImageEncoding::Png : platform::ImageEncoding::Jpeg);
    if (!converted) return fail(panel::texts::kCannotWriteFile);
    return write_file(*chosen, *converted);
}

Result<> HistoryPanel::unpin() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    if (auto unpinned = store::pin_clip(controller_.store(), *clip, std::nullopt); !unpinned)
        return fail(unpinned.error());
    return reload_keeping();
}

Result<> HistoryPanel::pin(std::int64_t space) {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    if (auto pinned = store::pin_clip(controller_.store(), *clip, space); !pinned) return fail(pinned.error());
    return reload_keeping();
}

Result<> HistoryPanel::open_clip() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    store::Connection& store = controller_.store();
    auto record = store::read_clip(store, *clip);
    if (!record) return fail(record.error());
    if (!*record) return {};
    auto content = store::read_payload(store, *clip);
    if (!content) return fail(content.error());
    if (!(*record)->web_host.empty()) {
        auto link = clip::read_web_link(*content);
        if (!link) return fail(panel::texts::kCannotOpenLink);
        if (!controller_.desktop().open_url(link->text)) return fail(panel::texts::kBrowserRefused);
        controller_.close_panel();
        return {};
    }
    if ((*record)->kind != clip::kFileKind) return {};
    QStringList present;
    for (const ClipItem& item : *content)
        for (const Representation& rep : item.representations) {
            if (!clip::is_file_reference(rep)) continue;
            auto path = clip::file_url_to_path(as_text(rep.data));
            if (path && std::filesystem::exists(*path)) present << app::qt::qt_text(drag::file_uri(*path));
            break;
        }
    if (present.isEmpty()) return fail(app::linux_text::kFileGone);
    if (!show_in_file_manager(present)) return fail(panel::texts::kFileManagerFailed);
    controller_.close_panel();
    return {};
}

// --- Dragging a card out.

void HistoryPanel::start_drag(std::size_t index) {
    if (!open_ || index >= open_->cards.count()) return;
    std::int64_t clip = open_->cards.clips()[index];
    auto content = store::read_payload(controller_.store(), clip);
    Result<drag::DragOffer> offer = content ? drag::prepare_drag(*content, services_.drag_folder)
                                            : Result<drag::DragOffer>(std::unexpected(content.error()));
    if (!offer) {
        post(app::ControllerEvent::drag_finished(app::DragOutcome::Failed));
        return;
    }
    auto* data = new QMimeData();
    QList<QUrl> urls;
    for (const std::string& uri : offer->uris) urls << QUrl(app::qt::qt_text(uri));
    if (!urls.isEmpty()) data->setUrls(urls);
    if (offer->text) data->setText(app::qt::qt_text(*offer->text));
    if (offer->html) data->setHtml(app::qt::qt_text(*offer->html));
    for (const auto& [mime, bytes] : offer->data)
        data->setData(app::qt::qt_text(mime),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));

    // Not a child of the panel: a drop that copies closes the panel, while the drop target may
    // still be reading the data. The X11 drag support deletes it once the target is done.
    auto* dragging = new QDrag(QCoreApplication::instance());
    dragging->setMimeData(data);
    if (const Card* card = open_->cards.card(index); card && !card->thumbnail.isNull())
        dragging->setPixmap(
            QPixmap::fromImage(card->thumbnail.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    controller_.set_drag_in_progress(true);
    Qt::DropAction done = dragging->exec(Qt::CopyAction, Qt::CopyAction);
    bool copied = done == Qt::CopyAction;
    // A drop that copied nothing needs none of the files made for it.
    if (!copied) drag::discard_drag_files(*offer);
    post(app::ControllerEvent::drag_finished(copied ? app::DragOutcome::Copied : app::DragOutcome::Nothing));
}

}  // namespace quill::panel::qt

/*
 * Carries out the menu's actions on the selected clip. Each action first gets the clip's id from
 * required_clip, then reads or changes the store, and hands errors back as a Result for the caller
 * to show. Actions that change a record finish with reload_keeping so that the list matches the
 * store, while those that open a platform dialog give the focus back to the panel afterwards. The
 * image codec may be null, and the code that uses it tests for that first.
 */
#include "panel/clip_actions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "capture/status_texts.h"
#include "clip/clip_builder.h"
#include "clip/clip_text.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/ascii.h"
#include "drag/drag_offer.h"
#include "output/output_texts.h"
#include "panel/clip_action_texts.h"
#include "panel/match_text.h"
#include "store/records.h"
#include "store/spaces.h"

namespace quill::panel {
namespace {

// Written beside the target and renamed over it, so a failed write leaves no half file.
Result<> write_file(const std::filesystem::path& path, const Bytes& data) {
    std::filesystem::path partial = path;
    // Appended to the whole name, so "a.png" becomes "a.png.partial" in the same directory, and
    // the rename does not have to cross file systems.
    partial += ".partial";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Flushing pushes buffered bytes out, so a late write error shows here. A file that could
        // not be opened fails this test too.
        if (!out.flush()) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return fail(texts::kCannotWriteFile);
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return fail(texts::kCannotWriteFile);
    }
    return {};
}

}  // namespace

// Returns the id by value. An action keeps working on that clip even if the selection changes
// while a dialog is open.
Result<std::int64_t> ClipActions::required_clip() const {
    auto clip = view_.selected_clip();
    if (!clip) return fail(output::texts::kSelectClipFirst);
    return *clip;
}

Result<> ClipActions::preview() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    auto record = store::read_clip(store_, *clip);
    if (!record) return fail(record.error());
    // Two layers: the outer Result tells of a failed read, the inner optional is empty when the
    // clip has no record.
    if (!*record) return fail(texts::kClipAlreadyDeleted);
    auto content = store::read_payload(store_, *clip);
    if (!content) return fail(content.error());
    auto recognized = store::read_recognized_text(store_, *clip);
    if (!recognized) return fail(recognized.error());

    platform::Preview shown;
    shown.title = (*record)->title.empty() ? std::string(texts::kClipPreview.get()) : (*record)->title;
    shown.close_button = texts::kClose.get();
    if (const Representation* image = clip::first_image(*content); image && images_ != nullptr)
        shown.image = images_->thumbnail(image->data, 1000);
    // Falls back to the stored thumbnail when the content gave no picture. A failed read here is
    // not reported; the preview then opens with text alone.
    if (!shown.image && ((*record)->kind == clip::kFileKind || (*record)->kind == clip::kImageKind)) {
        auto thumbnail = store::read_thumbnail(store_, *clip);
        if (thumbnail && !thumbnail->empty()) shown.image = std::move(*thumbnail);
    }
    std::string text = clip::clip_text(*content);
    if (shown.image) {
        // Beside a picture, a file clip shows its own text and other clips show the recognized
        // text.
        shown.text = (*record)->kind == clip::kFileKind ? text : *recognized;
    } else {
        shown.text = text.empty() ? *recognized : text;
    }
    // Must come after the text is chosen, since the ranges are positions in shown.text.
    for (const TextRange& range : match_ranges(shown.text, view_.search_words()))
        shown.marked.emplace_back(range.begin, range.end);
    dialogs_.preview(shown);
    view_.focus_panel();
    return {};
}

Result<> ClipActions::rename() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    auto record = store::read_clip(store_, *clip);
    if (!record) return fail(record.error());
    if (!*record) return {};
    auto title = view_.ask_text(texts::kClipName.get(), (*record)->title);
    // Cancelling is not an error. An empty title is not a cancel and is passed on to the store.
    if (!title) return {};
    if (auto renamed = store::rename_clip(store_, *clip, *title); !renamed) return fail(renamed.error());
    return view_.reload_keeping();
}

Result<> ClipActions::remove() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    if (!view_.confirm(texts::kDeleteClipQuestion.get(), texts::kDeleteClipDetail.get())) return {};
    if (auto deleted = store::delete_clip(store_, *clip); !deleted) return fail(deleted.error());
    return view_.reload_keeping();
}

Result<> ClipActions::recognize_text() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    TextPair answer = capture::request_recognition(recognition_, *clip);
    // The request answers with a status text, not a Result, so success is told by comparing the
    // English wording with kRecognizing. Any other answer is returned as the error.
    if (answer.en != capture::kRecognizing.en) return fail(answer);
    view_.show_status(answer.get());
    return {};
}

Result<> ClipActions::save_image() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    auto content = store::read_payload(store_, *clip);
    if (!content) return fail(content.error());
    // Points into content, which therefore has to live until the picture is written.
    const Representation* image = clip::first_image(*content);
    if (image == nullptr) return fail(capture::kSelectImage);
    auto extension = clip::image_extension(image->type);
    if (!extension) return fail(texts::kUnknownImageFormat);

    // The picture's own format first, written as it is; PNG or JPEG on request, converted.
    std::vector<std::string> extensions{std::string(*extension)};
    // Skips a format already listed: a "png" picture offers png and jpg, a "webp" one webp, png
    // and jpg.
    for (const char* other : {"png", "jpg"})
        if (std::ranges::find(extensions, other) == extensions.end()) extensions.emplace_back(other);
    platform::SaveFileChoice choice;
    choice.title = texts::kSaveImageTitle.get();
    choice.suggested_name = "Quillstack." + std::string(*extension);
    for (const std::string& ext : extensions) choice.filters.push_back(fill(texts::kImageFilter, {ascii::upper(ext), ext}).get());
    auto chosen = dialogs_.choose_save_file(choice);
    view_.focus_panel();
    if (!chosen) return {};
    if (chosen->empty() || !chosen->is_absolute()) return fail(texts::kFilePathUnavailable);

    std::string wanted = chosen->extension().string();
    // extension() keeps its dot, so ".JPEG" becomes "JPEG" here, then "jpeg", then "jpg" to match
    // the spelling used in the filters.
    if (!wanted.empty()) wanted.erase(0, 1);
    wanted = ascii::lower(wanted);
    if (wanted == "jpeg") wanted = "jpg";
    // No ending, or the picture's own, means the stored bytes go out unchanged, under the name
    // exactly as chosen.
    if (wanted.empty() || wanted == *extension) return write_file(*chosen, image->data);
    if (wanted != "png" && wanted != "jpg") return write_file(*chosen, image->data);
    // The codec is needed from here on; the writes above work without one.
    if (images_ == nullptr) return fail(texts::kCannotWriteFile);
    auto converted =
        images_->convert(image->data, wanted == "png" ? platform::ImageEncoding::Png : platform::ImageEncoding::Jpeg);
    if (!converted) return fail(texts::kCannotWriteFile);
    return write_file(*chosen, *converted);
}

Result<> ClipActions::pin(std::optional<std::int64_t> space) {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    if (auto pinned = store::pin_clip(store_, *clip, space); !pinned) return fail(pinned.error());
    return view_.reload_keeping();
}

Result<> ClipActions::open() {
    auto clip = required_clip();
    if (!clip) return fail(clip.error());
    auto record = store::read_clip(store_, *clip);
    if (!record) return fail(record.error());
    if (!*record) return {};
    auto content = store::read_payload(store_, *clip);
    if (!content) return fail(content.error());
    // The web host is tested before the kind, so a clip that has one opens as a link. A clip with
    // neither a host nor the file kind does nothing and leaves the panel open.
    if (!(*record)->web_host.empty()) {
        auto link = clip::read_web_link(*content);
        if (!link) return fail(texts::kCannotOpenLink);
        if (!view_.open_url(link->text)) return fail(texts::kBrowserRefused);
        view_.close_panel();
        return {};
    }
    if ((*record)->kind != clip::kFileKind) return {};
    // Each item's file, when it is still there.
    std::vector<std::string> present;
    for (const ClipItem& item : *content)
        for (const Representation& rep : item.representations) {
            if (!clip::is_file_reference(rep)) continue;
            auto path = clip::file_url_to_path(as_text(rep.data));
            if (path && std::filesystem::exists(*path)) present.push_back(clip::file_url(*path));
            // Stops at an item's first file reference, even when that file has gone, so an item
            // adds at most one file.
            break;
        }
    // Called even with an empty list. On an error the panel stays open.
    if (auto shown = view_.show_files(present); !shown) return shown;
    view_.close_panel();
    return {};
}

}  // namespace quill::panel

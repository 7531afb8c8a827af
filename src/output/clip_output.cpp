#include "output/clip_output.h"

#include <algorithm>

#include "clip/clip_text.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "output/output_texts.h"
#include "store/records.h"

namespace quill::output {
namespace {

ClipItem plain_text_item(std::string_view text) {
    return ClipItem{{Representation{std::string(clip::kPlainTextType), to_bytes(text)}}};
}

bool has_plain_text(const ClipItem& item) { return item.find(clip::kPlainTextType) != nullptr; }

// X11 and Wayland clipboards hold one value per type, so of several items only the first
// item's text would be pasted. Such a clip goes out as its joined text, what its card shows;
// the items' rich forms would each tell only a part of it and stay behind. File references go
// with it, for file managers.
std::optional<ClipContent> joined_text_items(const ClipContent& content) {
    if (std::ranges::count_if(content, has_plain_text) < 2) return std::nullopt;
    ClipContent items{plain_text_item(clip::clip_text(content))};
    for (const ClipItem& item : content) {
        if (has_plain_text(item)) continue;
        auto file = std::ranges::find_if(item.representations, clip::is_file_reference);
        if (file != item.representations.end()) items.push_back(ClipItem{{*file}});
    }
    return items;
}

}  // namespace

Result<ClipContent> output_items(ClipContent content, std::string_view web_host, std::string_view recognized_text,
                                 OutputMode mode) {
    ClipContent items;
    std::optional<clip::WebLink> link;
    if (!web_host.empty()) link = clip::read_web_link(content);
    if (link) {
        ClipItem item = plain_text_item(link->text);
        if (mode != OutputMode::PastePlainText) {
            // Only the link and its title go with the text; whatever else was copied with it stays behind.
            for (const Representation& rep : content.front().representations)
                if (rep.type == clip::kUrlType || rep.type == clip::kUrlNameType) item.representations.push_back(rep);
        }
        items.push_back(std::move(item));
    } else if (mode == OutputMode::PastePlainText) {
        std::string text = clip::clip_text(content);
        if (text.empty()) text = std::string(recognized_text);
        if (text.empty()) return fail(texts::kNoText);
        items.push_back(plain_text_item(text));
    } else if (auto joined = joined_text_items(content)) {
        items = std::move(*joined);
    } else {
        // A large clip is held once on its way out.
        items = std::move(content);
    }
    if (items.empty()) return fail(texts::kClipEmpty);
    for (ClipItem& item : items) {
        for (const Representation& rep : item.representations)
            if (rep.type.empty()) return fail(texts::kCannotPrepare);
        item.representations.push_back({std::string(kRestoredType), {}});
    }
    return items;
}

Result<WriteOutcome> write_selected_clip(store::Connection& history, const WriteRequest& request,
                                         OutputServices& services) {
    if (!request.clip) return fail(texts::kSelectClipFirst);
    auto record = store::read_clip(history, *request.clip);
    if (!record) return fail(record.error());
    // Deleted by another window or process since the list was read.
    if (!*record) return fail(texts::kSelectClipFirst);
    auto content = store::read_payload(history, *request.clip);
    if (!content) return fail(content.error());
    std::string recognized;
    if (request.mode == OutputMode::PastePlainText) {
        auto ocr = store::read_recognized_text(history, *request.clip);
        if (!ocr) return fail(ocr.error());
        recognized = std::move(*ocr);
    }
    auto items = output_items(std::move(*content), (*record)->web_host, recognized, request.mode);
    if (!items) return fail(items.error());

    if (auto written = services.clipboard.write(*items); !written)
        return fail(Error(texts::kCannotWrite, written.error()));
    std::int64_t count = services.clipboard.selection_serial();

    bool may_paste = request.mode != OutputMode::Copy && !request.copy_only && services.paste_access.may_try_paste();
    std::optional<platform::AppWindow> target = request.target;
    if (target && !services.windows.is_alive(*target)) target.reset();
    if (request.hide_panel) request.hide_panel();

    WriteOutcome outcome;
    if (target) {
        auto front = services.windows.active_window();
        // Hiding the panel does not always hand the focus back: ask for it.
        if (!front || front->pid == services.own_pid) (void)services.windows.activate(*target);
        if (may_paste) {
            outcome.pending = PendingPaste{*target, count, services.clock.monotonic()};
            return outcome;
        }
    }
    if (!request.target && may_paste && !services.windows.sees_every_window()) {
        outcome.pending = PendingPaste{platform::AppWindow{}, count, services.clock.monotonic()};
        return outcome;
    }
    outcome.status = texts::kCopiedPressToPaste;
    return outcome;
}

}  // namespace quill::output

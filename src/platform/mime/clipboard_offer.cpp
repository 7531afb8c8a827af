#include "platform/mime/clipboard_offer.h"

#include <algorithm>

#include "clip/clip_text.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "platform/mime/target_types.h"

namespace quill::platform::mime {
namespace {

class Offer {
public:
    void add(std::string_view target, const std::shared_ptr<const Bytes>& data) {
        if (has(target)) return;
        targets_.push_back({std::string(target), data});
    }
    void add(std::string_view target, Bytes data) {
        if (!has(target)) add(target, std::make_shared<const Bytes>(std::move(data)));
    }
    bool has(std::string_view target) const {
        return std::ranges::any_of(targets_, [&](const OfferedTarget& offered) { return offered.target == target; });
    }
    void add_type(std::string_view type, const Bytes& data) {
        std::shared_ptr<const Bytes> shared;
        for (const TargetSource& source : targets_for_type(type)) {
            if (has(source.target)) continue;
            if (!shared) shared = std::make_shared<const Bytes>(data);
            add(source.target, shared);
        }
    }
    std::vector<OfferedTarget> take() { return std::move(targets_); }

private:
    std::vector<OfferedTarget> targets_;
};

// A file item's URI: its file URL, or a link that names a file.
const Representation* file_reference(const ClipItem& item) {
    auto found = std::ranges::find_if(item.representations, clip::is_file_reference);
    return found == item.representations.end() ? nullptr : &*found;
}

}  // namespace

std::vector<OfferedTarget> clipboard_offer(const ClipContent& items) {
    std::vector<std::string> uris;
    std::string paths;
    for (const ClipItem& item : items) {
        const Representation* file = file_reference(item);
        if (file == nullptr) continue;
        uris.emplace_back(as_text(file->data));
        auto path = clip::file_url_to_path(as_text(file->data));
        if (!paths.empty()) paths += '\n';
        paths += path ? *path : uris.back();
    }

    Offer offer;
    bool has_text = false;
    // One value per target: several items' texts go out joined, as the clip's text joins them,
    // rather than the first item's alone.
    auto text_items =
        std::ranges::count_if(items, [](const ClipItem& item) { return item.find(clip::kPlainTextType); });
    if (text_items > 1) {
        offer.add_type(clip::kPlainTextType, to_bytes(clip::clip_text(items)));
        has_text = true;
    }
    for (const ClipItem& item : items) {
        const Representation* file = file_reference(item);
        for (const Representation& rep : item.representations) {
            if (&rep == file || rep.type == clip::kFileUrlType) {
                offer.add(kUriListTarget, to_bytes(make_uri_list(uris)));
                offer.add(kGnomeFilesTarget, to_bytes(make_gnome_copied_files(uris)));
            } else if (rep.type == clip::kUrlType) {
                // One target carries the link and its title.
                const Representation* name = item.find(clip::kUrlNameType);
                auto moz_url =
                    std::make_shared<const Bytes>(make_moz_url(as_text(rep.data), name ? as_text(name->data) : ""));
                for (const TargetSource& source : targets_for_type(rep.type)) offer.add(source.target, moz_url);
            } else if (rep.type == clip::kUrlNameType) {
                // Goes out with its link.
            } else {
                has_text = has_text || rep.type == clip::kPlainTextType;
                offer.add_type(rep.type, rep.data);
            }
        }
    }
    // What file managers put beside their file lists, for text fields to paste.
    if (!uris.empty() && !has_text) offer.add_type(clip::kPlainTextType, to_bytes(paths));
    return offer.take();
}

}  // namespace quill::platform::mime

#include "platform/mime/offer_model.h"

#include <algorithm>
#include <unordered_set>

#include "clip/privacy.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/saturating.h"

namespace quill::platform::mime {
namespace {

// A list of up to 64 files fits easily; a longer one is refused as too large.
constexpr std::size_t kFileListLimit = 4 * 1024 * 1024;

// How many raw bytes a target may bring for its decoded form to fit `budget`.
std::optional<std::size_t> raw_limit(Decoding decoding, std::optional<std::size_t> budget) {
    if (!budget) return std::nullopt;
    switch (decoding) {
        case Decoding::Html: return saturating_mul(*budget, std::size_t{2});  // UTF-16 shrinks when it becomes UTF-8
        case Decoding::MozUrl:
        case Decoding::MozUrlName:
            return saturating_add(saturating_mul(*budget, std::size_t{4}), std::size_t{64 * 1024});  // two UTF-16 lines
        default: return budget;
    }
}

}  // namespace

void OfferModel::clear() {
    types_.clear();
    items_.clear();
    sources_.clear();
    concealed_ = false;
    hint_value_.clear();
    raw_cache_.clear();
}

void OfferModel::take_look(const std::vector<std::string>& targets, const FetchTarget& fetch) {
    clear();
    std::vector<std::string> content_types;
    std::vector<std::string> file_lists;
    std::optional<std::string> hint;
    // Sets, not scans: a hostile owner may offer thousands of names.
    std::unordered_set<std::string_view> seen;
    std::unordered_set<std::string> content_seen;
    for (const std::string& name : targets) {
        if (!seen.insert(name).second) continue;
        switch (role_of_target(name)) {
            case TargetRole::Internal: break;
            case TargetRole::PasswordHint: hint = name; break;
            case TargetRole::FileList: file_lists.push_back(name); break;
            case TargetRole::Content:
                for (MappedType& mapped : mapped_types(name)) {
                    if (content_seen.insert(mapped.type).second) content_types.push_back(mapped.type);
                    sources_[mapped.type].push_back({name, mapped.decoding, mapped.preference});
                }
                break;
        }
    }
    for (auto& [type, candidates] : sources_) std::ranges::stable_sort(candidates, {}, &Candidate::preference);
    // text/uri-list before the GNOME list.
    std::ranges::stable_sort(file_lists, {}, [](const std::string& name) { return name == kUriListTarget ? 0 : 1; });

    if (hint) {
        ClipboardRead value = fetch(*hint, kPasswordHintMaxBytes);
        concealed_ = hint_conceals(value);
        hint_value_ = value.data;
    }

    std::vector<Item> file_items = read_file_list(file_lists, !content_types.empty(), fetch);
    types_ = content_types;
    if (!file_items.empty()) {
        items_ = std::move(file_items);
        for (const Item& item : items_)
            if (std::ranges::find(types_, item.types.front()) == types_.end()) types_.push_back(item.types.front());
    } else if (!content_types.empty()) {
        items_.push_back({content_types, {}, false});
    }
    if (concealed_) {
        types_.emplace_back(clip::kConcealedType);
        for (Item& item : items_) item.types.emplace_back(clip::kConcealedType);
    }
}

// One item per URI when the list names a file, or when nothing else describes the copy.
std::vector<OfferModel::Item> OfferModel::read_file_list(const std::vector<std::string>& lists,
                                                         bool has_other_content, const FetchTarget& fetch) {
    for (const std::string& list : lists) {
        ClipboardRead read = fetch(list, kFileListLimit);
        if (read.status == ClipboardRead::Status::TooLarge) return {Item{{std::string(clip::kFileUrlType)}, {}, true}};
        if (read.status != ClipboardRead::Status::Data) continue;
        std::vector<std::string> uris = list == kUriListTarget ? parse_uri_list(as_text(read.data))
                                                               : parse_gnome_copied_files(as_text(read.data));
        bool any_file = std::ranges::any_of(uris, clip::has_file_scheme);
        if (uris.empty() || (!any_file && has_other_content)) return {};
        std::vector<Item> out;
        for (std::string& uri : uris)
            out.push_back(
                {{std::string(clip::has_file_scheme(uri) ? clip::kFileUrlType : clip::kUrlType)}, std::move(uri), false});
        return out;
    }
    return {};
}

std::vector<std::string> OfferModel::item_types(std::size_t item) const {
    if (item >= items_.size()) return {};
    return items_[item].types;
}

ClipboardRead OfferModel::read(std::size_t index, std::string_view type, std::optional<std::size_t> budget,
                                const FetchTarget& fetch) {
    if (index >= items_.size()) return {};
    const Item& item = items_[index];
    if (std::ranges::find(item.types, type) == item.types.end()) return {};
    auto fits = [&](std::size_t size) { return !budget || size <= *budget; };
    if (type == clip::kConcealedType) {
        if (!fits(hint_value_.size())) return {ClipboardRead::Status::TooLarge, {}};
        return {ClipboardRead::Status::Data, hint_value_};
    }
    if (item.too_large) return {ClipboardRead::Status::TooLarge, {}};
    if (!item.uri.empty()) {
        if (!fits(item.uri.size())) return {ClipboardRead::Status::TooLarge, {}};
        return {ClipboardRead::Status::Data, to_bytes(item.uri)};
    }
    auto found = sources_.find(type);
    if (found == sources_.end()) return {};
    for (const Candidate& candidate : found->second) {
        ClipboardRead raw = fetch_cached(candidate, raw_limit(candidate.decoding, budget), fetch);
        if (raw.status == ClipboardRead::Status::TooLarge) return raw;
        if (raw.status != ClipboardRead::Status::Data) continue;
        std::optional<Bytes> decoded = decode_target(candidate.decoding, std::move(raw.data));
        if (!decoded) continue;
        if (!fits(decoded->size())) return {ClipboardRead::Status::TooLarge, {}};
        return {ClipboardRead::Status::Data, std::move(*decoded)};
    }
    return {};
}

ClipboardRead OfferModel::fetch_cached(const Candidate& candidate, std::optional<std::size_t> limit,
                                        const FetchTarget& fetch) {
    bool shared = candidate.decoding == Decoding::MozUrl || candidate.decoding == Decoding::MozUrlName;
    if (shared) {
        if (auto found = raw_cache_.find(candidate.target); found != raw_cache_.end()) {
            if (limit && found->second.size() > *limit) return {ClipboardRead::Status::TooLarge, {}};
            return {ClipboardRead::Status::Data, found->second};
        }
    }
    ClipboardRead raw = fetch(candidate.target, limit);
    if (shared && raw.status == ClipboardRead::Status::Data) raw_cache_[candidate.target] = raw.data;
    return raw;
}

}  // namespace quill::platform::mime

#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clip_content.h"
#include "platform/mime/target_types.h"
#include "platform/clipboard_reader.h"

namespace quill::platform::mime {

// Fetches the bytes of one offered target from the clipboard's owner: TooLarge once more than
// `limit` bytes would come, Missing when the owner refuses, goes away or takes too long.
using FetchTarget = std::function<ClipboardRead(std::string_view target, std::optional<std::size_t> limit)>;

// The clipboard as items and pasteboard types, from the names of the targets (X11) or MIME
// types (Wayland) its owner offers: file lists become one item per file, the password hint
// conceals the copy, text encodings and protocol machinery are folded into the types they
// stand for. Both desktops' readers hold one and only differ in how they fetch.
class OfferModel {
public:
    // A new look at an owner offering `targets` (in the owner's order; repeats ignored).
    void take_look(const std::vector<std::string>& targets, const FetchTarget& fetch);
    void clear();

    const std::vector<std::string>& types() const { return types_; }
    std::size_t item_count() const { return items_.size(); }
    std::vector<std::string> item_types(std::size_t item) const;
    ClipboardRead read(std::size_t item, std::string_view type, std::optional<std::size_t> budget,
                        const FetchTarget& fetch);

private:
    struct Candidate {
        std::string target;
        Decoding decoding = Decoding::Raw;
        int preference = 0;
    };
    struct Item {
        std::vector<std::string> types;
        // A file-list item carries its URI; too_large marks a list that could not be read within limits.
        std::string uri;
        bool too_large = false;
    };

    std::vector<Item> read_file_list(const std::vector<std::string>& lists, bool has_other_content,
                                     const FetchTarget& fetch);
    ClipboardRead fetch_cached(const Candidate& candidate, std::optional<std::size_t> limit,
                                const FetchTarget& fetch);

    std::vector<std::string> types_;
    std::vector<Item> items_;
    std::map<std::string, std::vector<Candidate>, std::less<>> sources_;
    bool concealed_ = false;
    Bytes hint_value_;
    std::map<std::string, Bytes, std::less<>> raw_cache_;  // x-moz-url serves two types from one fetch
};

}  // namespace quill::platform::mime

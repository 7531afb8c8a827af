#include "platform/x11/clipboard_reader.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <limits>
#include <cstring>
#include <map>
#include <optional>

#include "clip/privacy.h"
#include "clip/vocabulary.h"
#include "clip/web_link.h"
#include "core/saturating.h"
#include "platform/x11/selection_transfer.h"
#include "platform/x11/target_types.h"
#include "platform/x11/x11_texts.h"

namespace quill::platform::x11 {
namespace {

// An owner's TARGETS answer larger than this is garbage, not a list of formats.
constexpr std::size_t kTargetsLimit = 64 * 1024;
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

struct Candidate {
    xcb_atom_t target = XCB_NONE;
    Decoding decoding = Decoding::Raw;
    int preference = 0;
};

struct Item {
    std::vector<std::string> types;
    // A file-list item carries its URI; too_large marks a list that could not be read within limits.
    std::string uri;
    bool too_large = false;
};

}  // namespace

// The clipboard model: the owner's targets as items and types, file lists, the password hint.
// The bytes come through the selection transfer.
struct ClipboardReader::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_NONE;
    std::uint8_t xfixes_first_event = 0;
    // Without XFixes the owner is asked on each poll; a new owner counts as a change.
    bool owner_events = false;
    xcb_window_t polled_owner = XCB_NONE;
    xcb_atom_t clipboard = XCB_NONE;
    xcb_atom_t targets = XCB_NONE;
    std::int64_t changes = 0;
    std::optional<AtomCache> atoms;
    std::optional<SelectionRequestor> transfer;

    // The look taken by the last refresh().
    std::vector<std::string> types;
    std::vector<Item> items;
    std::map<std::string, std::vector<Candidate>, std::less<>> sources;
    bool concealed = false;
    Bytes hint_value;
    std::map<xcb_atom_t, Bytes> raw_cache;  // x-moz-url serves two types from one conversion

    ~Impl() {
        transfer.reset();
        if (connection != nullptr) xcb_disconnect(connection);
    }

    bool broken() const { return xcb_connection_has_error(connection) != 0; }

    xcb_window_t current_owner() {
        XcbPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr));
        return owner ? owner->owner : XCB_NONE;
    }

    // The poll of a server without XFixes: a copy by the application that already owned the
    // clipboard keeps its window, and goes unseen.
    void poll_owner() {
        if (owner_events || broken()) return;
        xcb_window_t owner = current_owner();
        if (owner != polled_owner) ++changes;
        polled_owner = owner;
    }

    void count_owner_changes(const xcb_generic_event_t* event) {
        if (!owner_events) return;
        if ((event->response_type & 0x7F) != xfixes_first_event + XCB_XFIXES_SELECTION_NOTIFY) return;
        auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == clipboard) ++changes;
    }

    PasteboardRead convert(xcb_atom_t target, std::optional<std::size_t> limit) {
        return transfer->convert(target, limit);
    }
    const std::string& name_of(xcb_atom_t atom) {
        static const std::string none;
        const std::string* name = atoms->name(atom);
        return name == nullptr ? none : *name;
    }

    void clear_look() {
        types.clear();
        items.clear();
        sources.clear();
        concealed = false;
        hint_value.clear();
        raw_cache.clear();
    }

    void refresh() {
        transfer->drain();
        clear_look();
        if (broken()) return;
        auto owner_cookie = xcb_get_selection_owner(connection, clipboard);
        XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(connection, owner_cookie, nullptr));
        if (!owner || owner->owner == XCB_NONE) return;

        PasteboardRead offered = convert(targets, kTargetsLimit);
        if (offered.status != PasteboardRead::Status::Data) return;
        std::vector<xcb_atom_t> target_atoms(offered.data.size() / sizeof(xcb_atom_t));
        std::memcpy(target_atoms.data(), offered.data.data(), target_atoms.size() * sizeof(xcb_atom_t));
        atoms->learn_names(target_atoms);

        std::vector<std::string> content_types;
        std::vector<xcb_atom_t> file_lists;
        xcb_atom_t hint = XCB_NONE;
        std::vector<xcb_atom_t> seen;
        for (xcb_atom_t atom : target_atoms) {
            const std::string* name = atoms->name(atom);
            if (name == nullptr || std::ranges::find(seen, atom) != seen.end()) continue;
            seen.push_back(atom);
            switch (role_of_target(*name)) {
                case TargetRole::Internal: break;
                case TargetRole::PasswordHint: hint = atom; break;
                case TargetRole::FileList: file_lists.push_back(atom); break;
                case TargetRole::Content:
                    for (MappedType& mapped : mapped_types(*name)) {
                        if (std::ranges::find(content_types, mapped.type) == content_types.end())
                            content_types.push_back(mapped.type);
                        sources[mapped.type].push_back({atom, mapped.decoding, mapped.preference});
                    }
                    break;
            }
        }
        for (auto& [type, candidates] : sources) std::ranges::stable_sort(candidates, {}, &Candidate::preference);
        // text/uri-list before the GNOME list.
        std::ranges::stable_sort(file_lists, {},
                                 [&](xcb_atom_t atom) { return name_of(atom) == kUriListTarget ? 0 : 1; });

        if (hint != XCB_NONE) {
            PasteboardRead value = convert(hint, kPasswordHintMaxBytes);
            concealed = hint_conceals(value);
            hint_value = value.data;
        }

        std::vector<Item> file_items = read_file_list(file_lists, !content_types.empty());
        types = content_types;
        if (!file_items.empty()) {
            items = std::move(file_items);
            for (const Item& item : items)
                if (std::ranges::find(types, item.types.front()) == types.end()) types.push_back(item.types.front());
        } else if (!content_types.empty()) {
            items.push_back({content_types, {}, false});
        }
        if (concealed) {
            types.emplace_back(clip::kConcealedType);
            for (Item& item : items) item.types.emplace_back(clip::kConcealedType);
        }
    }

    // One item per URI when the list names a file, or when nothing else describes the copy.
    std::vector<Item> read_file_list(const std::vector<xcb_atom_t>& lists, bool has_other_content) {
        for (xcb_atom_t list : lists) {
            PasteboardRead read = convert(list, kFileListLimit);
            if (read.status == PasteboardRead::Status::TooLarge)
                return {Item{{std::string(clip::kFileUrlType)}, {}, true}};
            if (read.status != PasteboardRead::Status::Data) continue;
            std::vector<std::string> uris = name_of(list) == kUriListTarget
                                                ? parse_uri_list(as_text(read.data))
                                                : parse_gnome_copied_files(as_text(read.data));
            bool any_file = std::ranges::any_of(uris, clip::has_file_scheme);
            if (uris.empty() || (!any_file && has_other_content)) return {};
            std::vector<Item> out;
            for (std::string& uri : uris)
                out.push_back({{std::string(clip::has_file_scheme(uri) ? clip::kFileUrlType : clip::kUrlType)},
                               std::move(uri),
                               false});
            return out;
        }
        return {};
    }

    PasteboardRead read(std::size_t index, std::string_view type, std::optional<std::size_t> budget) {
        if (index >= items.size()) return {};
        const Item& item = items[index];
        if (std::ranges::find(item.types, type) == item.types.end()) return {};
        auto fits = [&](std::size_t size) { return !budget || size <= *budget; };
        if (type == clip::kConcealedType) {
            if (!fits(hint_value.size())) return {PasteboardRead::Status::TooLarge, {}};
            return {PasteboardRead::Status::Data, hint_value};
        }
        if (item.too_large) return {PasteboardRead::Status::TooLarge, {}};
        if (!item.uri.empty()) {
            if (!fits(item.uri.size())) return {PasteboardRead::Status::TooLarge, {}};
            return {PasteboardRead::Status::Data, to_bytes(item.uri)};
        }
        auto found = sources.find(type);
        if (found == sources.end()) return {};
        for (const Candidate& candidate : found->second) {
            PasteboardRead raw = convert_cached(candidate, raw_limit(candidate.decoding, budget));
            if (raw.status == PasteboardRead::Status::TooLarge) return raw;
            if (raw.status != PasteboardRead::Status::Data) continue;
            std::optional<Bytes> decoded = decode_target(candidate.decoding, std::move(raw.data));
            if (!decoded) continue;
            if (!fits(decoded->size())) return {PasteboardRead::Status::TooLarge, {}};
            return {PasteboardRead::Status::Data, std::move(*decoded)};
        }
        return {};
    }

    PasteboardRead convert_cached(const Candidate& candidate, std::optional<std::size_t> limit) {
        bool shared = candidate.decoding == Decoding::MozUrl || candidate.decoding == Decoding::MozUrlName;
        if (shared) {
            if (auto found = raw_cache.find(candidate.target); found != raw_cache.end()) {
                if (limit && found->second.size() > *limit) return {PasteboardRead::Status::TooLarge, {}};
                return {PasteboardRead::Status::Data, found->second};
            }
        }
        PasteboardRead raw = convert(candidate.target, limit);
        if (shared && raw.status == PasteboardRead::Status::Data) raw_cache[candidate.target] = raw.data;
        return raw;
    }
};

Result<std::unique_ptr<ClipboardReader>> ClipboardReader::open(std::string_view display, ClipboardTimeouts timeouts) {
    auto impl = std::make_unique<Impl>();
    std::string name(display);
    int screen_number = 0;
    impl->connection = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen_number);
    if (xcb_connection_has_error(impl->connection) != 0) return fail(texts::kCannotConnect);

    xcb_connection_t* connection = impl->connection;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present != 0) {
        XcbPtr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
        impl->owner_events = version != nullptr;
        impl->xfixes_first_event = xfixes->first_event;
    }

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return fail(texts::kNoScreen);
    xcb_screen_t* screen = screens.data;

    impl->window = xcb_generate_id(connection);
    std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, impl->window, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    impl->atoms.emplace(connection);
    impl->clipboard = impl->atoms->intern("CLIPBOARD");
    impl->targets = impl->atoms->intern("TARGETS");
    Impl* model = impl.get();
    impl->transfer.emplace(connection, impl->window, impl->clipboard, *impl->atoms, timeouts,
                           [model](const xcb_generic_event_t* event) { model->count_owner_changes(event); });
    if (impl->owner_events) {
        xcb_xfixes_select_selection_input(connection, impl->window, impl->clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    } else {
        impl->polled_owner = impl->current_owner();
    }
    xcb_flush(connection);
    if (impl->broken() || impl->clipboard == XCB_NONE) return fail(texts::kCannotConnect);
    return std::unique_ptr<ClipboardReader>(new ClipboardReader(std::move(impl)));
}

ClipboardReader::ClipboardReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ClipboardReader::~ClipboardReader() = default;

std::int64_t ClipboardReader::change_count() {
    impl_->transfer->drain();
    impl_->poll_owner();
    return impl_->changes;
}

void ClipboardReader::refresh() { impl_->refresh(); }

std::vector<std::string> ClipboardReader::types() { return impl_->types; }

std::size_t ClipboardReader::item_count() { return impl_->items.size(); }

std::vector<std::string> ClipboardReader::item_types(std::size_t item) {
    if (item >= impl_->items.size()) return {};
    return impl_->items[item].types;
}

PasteboardRead ClipboardReader::read(std::size_t item, std::string_view type, std::optional<std::size_t> budget) {
    return impl_->read(item, type, budget);
}

std::optional<Error> ClipboardReader::connection_lost() {
    if (!impl_->broken()) return std::nullopt;
    return Error(TextPair{"Lost the connection to the X display.", "Втрачено з’єднання з X-дисплеєм."});
}

bool ClipboardReader::reports_changes() const { return impl_->owner_events; }

void ClipboardReader::wait_for_change(std::int64_t seen, std::optional<std::chrono::milliseconds> timeout,
                                      Clock& clock, const WakeSignal& wake) {
    if (!reports_changes()) {
        PasteboardReader::wait_for_change(seen, timeout, clock, wake);
        return;
    }
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeout) deadline = clock.monotonic() + *timeout;
    for (;;) {
        impl_->transfer->drain();
        if (impl_->changes != seen) return;
        int left_ms = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock.monotonic());
            if (left.count() <= 0) return;
            left_ms = static_cast<int>(std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max()));
        }
        // Nothing more will come: the caller learns why from connection_lost().
        if (impl_->broken()) return;
        pollfd descriptors[2] = {{wake.fd(), POLLIN, 0}, {xcb_get_file_descriptor(impl_->connection), POLLIN, 0}};
        if (::poll(descriptors, 2, left_ms) > 0 && (descriptors[0].revents & POLLIN) != 0) return;
    }
}

}  // namespace quill::platform::x11

#include "platform/x11/clipboard_reader.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/x11/target_types.h"
#include "platform/x11/x11_texts.h"

namespace quill::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

template <class T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using XcbPtr = std::unique_ptr<T, FreeDeleter<T>>;
using EventPtr = XcbPtr<xcb_generic_event_t>;

// An owner's TARGETS answer larger than this is garbage, not a list of formats.
constexpr std::size_t targets_limit = 64 * 1024;
constexpr std::size_t hint_limit = 64;
// A list of up to 64 files fits easily; a longer one is refused as too large.
constexpr std::size_t file_list_limit = 4 * 1024 * 1024;
// Longest property piece fetched by one GetProperty, in 32-bit units.
constexpr std::uint32_t chunk_units = 256 * 1024;

std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}
std::size_t saturating_mul(std::size_t a, std::size_t b) {
    return b != 0 && a > std::numeric_limits<std::size_t>::max() / b ? std::numeric_limits<std::size_t>::max() : a * b;
}

// How many raw bytes a target may bring for its decoded form to fit `budget`.
std::optional<std::size_t> raw_limit(Decoding decoding, std::optional<std::size_t> budget) {
    if (!budget) return std::nullopt;
    switch (decoding) {
        case Decoding::Html: return saturating_mul(*budget, 2);  // UTF-16 shrinks when it becomes UTF-8
        case Decoding::MozUrl:
        case Decoding::MozUrlName: return saturating_add(saturating_mul(*budget, 4), 64 * 1024);  // two UTF-16 lines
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

struct ClipboardReader::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_NONE;
    std::uint8_t xfixes_first_event = 0;
    xcb_atom_t clipboard = XCB_NONE;
    xcb_atom_t targets = XCB_NONE;
    xcb_atom_t incr = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    int property_serial = 0;
    std::vector<xcb_atom_t> retired;
    ClipboardTimeouts timeouts;
    std::int64_t changes = 0;
    std::unordered_map<std::string, xcb_atom_t> atoms;
    std::unordered_map<xcb_atom_t, std::string> names;

    // The look taken by the last refresh().
    std::vector<std::string> types;
    std::vector<Item> items;
    std::map<std::string, std::vector<Candidate>, std::less<>> sources;
    bool concealed = false;
    Bytes hint_value;
    std::map<xcb_atom_t, Bytes> raw_cache;  // x-moz-url serves two types from one conversion

    ~Impl() {
        if (connection != nullptr) xcb_disconnect(connection);
    }

    bool broken() const { return xcb_connection_has_error(connection) != 0; }

    xcb_atom_t intern(const std::string& name) {
        if (auto found = atoms.find(name); found != atoms.end()) return found->second;
        auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
        XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
        if (!reply) return XCB_NONE;
        atoms.emplace(name, reply->atom);
        names.emplace(reply->atom, name);
        return reply->atom;
    }

    // Names of many atoms at once; an atom the server does not know is left out.
    void learn_names(const std::vector<xcb_atom_t>& wanted) {
        std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> cookies;
        for (xcb_atom_t atom : wanted)
            if (atom != XCB_NONE && !names.contains(atom))
                cookies.emplace_back(atom, xcb_get_atom_name(connection, atom));
        for (auto& [atom, cookie] : cookies) {
            xcb_generic_error_t* error = nullptr;
            XcbPtr<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection, cookie, &error));
            std::free(error);
            if (!reply) continue;
            std::string name(xcb_get_atom_name_name(reply.get()),
                             static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
            atoms.emplace(name, atom);
            names.emplace(atom, std::move(name));
        }
    }

    // A property that a late or abandoned transfer writes to is never read again;
    // the next conversion uses a fresh one.
    void retire_property() {
        retired.push_back(property);
        if (retired.size() > 16) retired.erase(retired.begin());
        property = intern("QUILLSTACK_SELECTION_" + std::to_string(++property_serial));
    }

    void dispatch(const xcb_generic_event_t* event) {
        std::uint8_t type = event->response_type & 0x7F;
        if (type == xfixes_first_event + XCB_XFIXES_SELECTION_NOTIFY) {
            auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
            if (notify->selection == clipboard) ++changes;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            // Let an abandoned incremental sender run to its end instead of hanging.
            auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == window && notify->state == XCB_PROPERTY_NEW_VALUE &&
                std::ranges::find(retired, notify->atom) != retired.end()) {
                xcb_delete_property(connection, window, notify->atom);
                xcb_flush(connection);
            }
        }
    }

    void drain() {
        while (EventPtr event{xcb_poll_for_event(connection)}) dispatch(event.get());
    }

    // The first event that `wanted` accepts before the deadline; everything else is dispatched.
    EventPtr wait_for(Clock::time_point deadline, const std::function<bool(const xcb_generic_event_t*)>& wanted) {
        for (;;) {
            while (EventPtr event{xcb_poll_for_event(connection)}) {
                if (wanted(event.get())) return event;
                dispatch(event.get());
            }
            if (broken()) return nullptr;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return nullptr;
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(left, 1000)) + 1);
        }
    }

    XcbPtr<xcb_get_property_reply_t> get_property(bool remove, std::uint32_t offset, std::uint32_t length) {
        auto cookie =
            xcb_get_property(connection, remove ? 1 : 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, length);
        xcb_generic_error_t* error = nullptr;
        XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
        std::free(error);
        return reply;
    }

    PasteboardRead convert(xcb_atom_t target, std::optional<std::size_t> limit) {
        if (broken() || target == XCB_NONE) return {};
        xcb_delete_property(connection, window, property);
        xcb_convert_selection(connection, window, clipboard, target, property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        EventPtr answer = wait_for(Clock::now() + timeouts.answer, [&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
            auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            return notify->requestor == window && notify->selection == clipboard && notify->target == target;
        });
        if (!answer) {
            retire_property();
            return {};
        }
        auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get());
        if (notify->property != property) return {};  // refused (None), or answered somewhere we did not ask
        return read_property(limit);
    }

    PasteboardRead read_property(std::optional<std::size_t> limit) {
        auto probe = get_property(false, 0, 0);
        if (!probe || probe->type == XCB_NONE) return {};
        if (probe->type == incr) return read_incremental(limit, announced_size());
        std::size_t size = probe->bytes_after;
        if (limit && size > *limit) {
            xcb_delete_property(connection, window, property);
            xcb_flush(connection);
            return {PasteboardRead::Status::TooLarge, {}};
        }
        PasteboardRead result{PasteboardRead::Status::Data, {}};
        result.data.reserve(size);
        std::uint32_t offset = 0;
        for (;;) {
            auto reply = get_property(false, offset, chunk_units);
            if (!reply || reply->type == XCB_NONE) return {};
            auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
            auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
            result.data.insert(result.data.end(), value, value + length);
            // The property may have grown since the probe.
            if (limit && result.data.size() > *limit) {
                xcb_delete_property(connection, window, property);
                xcb_flush(connection);
                return {PasteboardRead::Status::TooLarge, {}};
            }
            if (reply->bytes_after == 0) break;
            if (length == 0 || length % 4 != 0) return {};
            offset += static_cast<std::uint32_t>(length / 4);
        }
        xcb_delete_property(connection, window, property);
        xcb_flush(connection);
        return result;
    }

    // The INCR property's value: a lower bound of the whole transfer's size.
    std::size_t announced_size() {
        auto reply = get_property(false, 0, 1);
        if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
        std::uint32_t size = 0;
        std::memcpy(&size, xcb_get_property_value(reply.get()), sizeof size);
        return size;
    }

    // ICCCM INCR: deleting the property asks for the next piece; an empty piece ends it.
    PasteboardRead read_incremental(std::optional<std::size_t> limit, std::size_t announced) {
        xcb_delete_property(connection, window, property);
        if (limit && announced > *limit) {
            // Not a byte of it is fetched; the owner's pieces go to a property nobody reads.
            retire_property();
            xcb_flush(connection);
            return {PasteboardRead::Status::TooLarge, {}};
        }
        xcb_flush(connection);
        auto end_of_transfer = Clock::now() + timeouts.transfer;
        PasteboardRead result{PasteboardRead::Status::Data, {}};
        for (;;) {
            auto deadline = std::min(Clock::now() + timeouts.answer, end_of_transfer);
            EventPtr event = wait_for(deadline, [&](const xcb_generic_event_t* candidate) {
                if ((candidate->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
                auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(candidate);
                return notify->window == window && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!event) {
                retire_property();
                return {};
            }
            auto probe = get_property(false, 0, 0);
            if (!probe || probe->type == XCB_NONE) continue;  // a notice about a piece already taken
            if (probe->type == incr) {
                xcb_delete_property(connection, window, property);
                xcb_flush(connection);
                continue;
            }
            std::size_t size = probe->bytes_after;
            if (size == 0) {
                xcb_delete_property(connection, window, property);
                xcb_flush(connection);
                return result;
            }
            if (limit && saturating_add(result.data.size(), size) > *limit) {
                xcb_delete_property(connection, window, property);
                retire_property();
                xcb_flush(connection);
                return {PasteboardRead::Status::TooLarge, {}};
            }
            auto units = static_cast<std::uint32_t>(
                std::min<std::size_t>((size + 3) / 4, std::numeric_limits<std::uint32_t>::max()));
            auto piece = get_property(true, 0, units);
            if (!piece || piece->type == XCB_NONE || piece->bytes_after != 0) {
                retire_property();
                return {};
            }
            auto length = static_cast<std::size_t>(xcb_get_property_value_length(piece.get()));
            auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(piece.get()));
            result.data.insert(result.data.end(), value, value + length);
            xcb_flush(connection);
        }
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
        drain();
        clear_look();
        if (broken()) return;
        auto owner_cookie = xcb_get_selection_owner(connection, clipboard);
        XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(connection, owner_cookie, nullptr));
        if (!owner || owner->owner == XCB_NONE) return;

        PasteboardRead offered = convert(targets, targets_limit);
        if (offered.status != PasteboardRead::Status::Data) return;
        std::vector<xcb_atom_t> target_atoms(offered.data.size() / sizeof(xcb_atom_t));
        std::memcpy(target_atoms.data(), offered.data.data(), target_atoms.size() * sizeof(xcb_atom_t));
        learn_names(target_atoms);

        std::vector<std::string> content_types;
        std::vector<xcb_atom_t> file_lists;
        xcb_atom_t hint = XCB_NONE;
        std::vector<xcb_atom_t> seen;
        for (xcb_atom_t atom : target_atoms) {
            auto name = names.find(atom);
            if (name == names.end() || std::ranges::find(seen, atom) != seen.end()) continue;
            seen.push_back(atom);
            switch (role_of_target(name->second)) {
                case TargetRole::Internal: break;
                case TargetRole::PasswordHint: hint = atom; break;
                case TargetRole::FileList: file_lists.push_back(atom); break;
                case TargetRole::Content:
                    for (MappedType& mapped : mapped_types(name->second)) {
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
                                 [&](xcb_atom_t atom) { return names[atom] == uri_list_target ? 0 : 1; });

        if (hint != XCB_NONE) {
            PasteboardRead value = convert(hint, hint_limit);
            std::string_view text = as_text(value.data);
            while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == ' '))
                text.remove_suffix(1);
            // A hint that cannot be read is taken as the worst case: a secret must never slip through.
            concealed = value.status == PasteboardRead::Status::Missing || text == "secret";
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
            types.emplace_back(concealed_type);
            for (Item& item : items) item.types.emplace_back(concealed_type);
        }
    }

    // One item per URI when the list names a file, or when nothing else describes the copy.
    std::vector<Item> read_file_list(const std::vector<xcb_atom_t>& lists, bool has_other_content) {
        for (xcb_atom_t list : lists) {
            PasteboardRead read = convert(list, file_list_limit);
            if (read.status == PasteboardRead::Status::TooLarge) return {Item{{std::string(file_url_type)}, {}, true}};
            if (read.status != PasteboardRead::Status::Data) continue;
            std::vector<std::string> uris = names[list] == uri_list_target
                                                ? parse_uri_list(as_text(read.data))
                                                : parse_gnome_copied_files(as_text(read.data));
            bool any_file = std::ranges::any_of(uris, is_file_uri);
            if (uris.empty() || (!any_file && has_other_content)) return {};
            std::vector<Item> out;
            for (std::string& uri : uris)
                out.push_back({{std::string(is_file_uri(uri) ? file_url_type : url_type)}, std::move(uri), false});
            return out;
        }
        return {};
    }

    PasteboardRead read(std::size_t index, std::string_view type, std::optional<std::size_t> budget) {
        if (index >= items.size()) return {};
        const Item& item = items[index];
        if (std::ranges::find(item.types, type) == item.types.end()) return {};
        auto fits = [&](std::size_t size) { return !budget || size <= *budget; };
        if (type == concealed_type) {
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
            std::optional<Bytes> decoded = decode_target(candidate.decoding, raw.data);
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
    impl->timeouts = timeouts;
    std::string name(display);
    int screen_number = 0;
    impl->connection = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen_number);
    if (xcb_connection_has_error(impl->connection) != 0)
        return fail(texts::kCannotConnect);

    xcb_connection_t* connection = impl->connection;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes == nullptr || xfixes->present == 0)
        return fail(texts::kNoXFixes);
    impl->xfixes_first_event = xfixes->first_event;
    XcbPtr<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
    if (!version)
        return fail(texts::kNoXFixes);

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return fail(texts::kNoScreen);
    xcb_screen_t* screen = screens.data;

    impl->window = xcb_generate_id(connection);
    std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, impl->window, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    impl->clipboard = impl->intern("CLIPBOARD");
    impl->targets = impl->intern("TARGETS");
    impl->incr = impl->intern("INCR");
    impl->property = impl->intern("QUILLSTACK_SELECTION");
    xcb_xfixes_select_selection_input(connection, impl->window, impl->clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    if (impl->broken() || impl->clipboard == XCB_NONE)
        return fail(texts::kCannotConnect);
    return std::unique_ptr<ClipboardReader>(new ClipboardReader(std::move(impl)));
}

ClipboardReader::ClipboardReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ClipboardReader::~ClipboardReader() = default;

std::int64_t ClipboardReader::change_count() {
    impl_->drain();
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

}  // namespace quill::platform::x11

/*
 * Turns key combinations into key grabs on the root window and reports their presses and releases
 * to one handler. Registering resolves the keysym to keycodes, grabs each of them under every lock
 * variant and files the grab under a new id; dispatch_events() then matches incoming key events to
 * those ids. The lock masks and the stored keycodes describe the keyboard map the grabs were made
 * with, and ungrab() relies on them. They may therefore change only after the old grabs are
 * released, the order follow_keyboard_map() keeps.
 */
#include "platform/x11/hot_keys.h"

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>

#include "platform/x11/xcb_handles.h"

namespace quill::platform::x11 {
namespace {

constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr xcb_keysym_t kScrollLock = 0xff14;
// The eight modifier bits of a key event's state; the rest are pointer buttons and groups.
constexpr std::uint16_t kModifierBits = 0xff;
constexpr std::uint8_t kBadAccess = 10;

// Alt is taken to be Mod1 and Super to be Mod4, whatever the server's modifier map says;
// load_lock_masks() refuses lock masks on these same bits.
std::uint16_t combo_mask(const HotKeyCombo& combo) {
    std::uint16_t mask = 0;
    if (combo.control) mask |= XCB_MOD_MASK_CONTROL;
    if (combo.alt) mask |= XCB_MOD_MASK_1;
    if (combo.shift) mask |= XCB_MOD_MASK_SHIFT;
    if (combo.super) mask |= XCB_MOD_MASK_4;
    return mask;
}

// One keysym can sit on several keys, and all of them are returned, each once. The list from xcb
// ends with XCB_NO_SYMBOL and is absent when no key carries the keysym, which gives an empty
// result.
std::vector<xcb_keycode_t> keycodes_of(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> result;
    XcbPtr<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
    if (!codes) return result;
    for (const xcb_keycode_t* code = codes.get(); *code != XCB_NO_SYMBOL; ++code)
        if (std::ranges::find(result, *code) == result.end()) result.push_back(*code);
    return result;
}

}  // namespace

std::vector<std::uint16_t> X11HotKeys::lock_variants(LockMasks locks) {
    std::vector<std::uint16_t> variants{0};
    for (std::uint16_t lock : {locks.num, locks.caps, locks.scroll}) {
        if (lock == 0) continue;
        // Each lock doubles the list: with num 0x10, caps 0x02 and no scroll it grows from {0} to
        // {0, 0x10} and then to {0, 0x10, 0x02, 0x12}. The count is taken beforehand because the
        // loop appends to the list it walks.
        std::size_t count = variants.size();
        for (std::size_t index = 0; index < count; ++index) {
            std::uint16_t variant = variants[index] | lock;
            // Two locks on the same modifier bit would otherwise produce the same variant twice.
            if (std::ranges::find(variants, variant) == variants.end()) variants.push_back(variant);
        }
    }
    return variants;
}

Result<std::unique_ptr<X11HotKeys>> X11HotKeys::open() {
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection) != 0) {
        // A failed xcb_connect still returns an object that has to be released.
        xcb_disconnect(connection);
        return fail(Error::plain("Couldn’t connect to the X server for the global shortcut"));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screen_number && screens.rem > 0; ++index) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return fail(Error::plain("The X server has no screen for the global shortcut"));
    }
    // From here on the object owns the connection, so the early return below disconnects through
    // the destructor, which copes with missing symbols.
    auto keys = std::unique_ptr<X11HotKeys>(new X11HotKeys(connection, screens.data->root));
    if (keys->symbols_ == nullptr) return fail(Error::plain("Couldn’t read the keyboard map"));
    keys->load_lock_masks();
    return keys;
}

X11HotKeys::X11HotKeys(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root), symbols_(xcb_key_symbols_alloc(connection)) {}

X11HotKeys::~X11HotKeys() {
    for (const auto& [id, grab] : grabs_) ungrab(grab);
    xcb_flush(connection_);
    // The symbol table was allocated for this connection, so it is freed before the connection
    // closes.
    if (symbols_ != nullptr) xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
}

void X11HotKeys::load_lock_masks() {
    locks_ = {};
    // CapsLock has a fixed modifier bit in the protocol, while NumLock and ScrollLock have to be
    // searched for. If the server gives no mapping, those two stay 0 and add no variants.
    locks_.caps = XCB_MOD_MASK_LOCK;
    XcbPtr<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!mapping) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    auto num_codes = keycodes_of(symbols_, kNumLock);
    auto scroll_codes = keycodes_of(symbols_, kScrollLock);
    int per_modifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int index = 0; index < per_modifier; ++index) {
            // The table holds eight rows of per_modifier keycodes, one row per modifier bit. With
            // four codes per row, entries 16 to 19 belong to modifier 4, whose mask is 1 << 4 =
            // 0x10; unused places hold XCB_NO_SYMBOL.
            xcb_keycode_t code = codes[modifier * per_modifier + index];
            if (code == XCB_NO_SYMBOL) continue;
            auto mask = static_cast<std::uint16_t>(1u << modifier);
            if (std::ranges::find(num_codes, code) != num_codes.end()) locks_.num = mask;
            if (std::ranges::find(scroll_codes, code) != scroll_codes.end()) locks_.scroll = mask;
        }
    }
    // A lock mapped onto a modifier of the shortcut itself would swallow it.
    for (std::uint16_t* lock : {&locks_.num, &locks_.scroll})
        if ((*lock & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4)) != 0) *lock = 0;
}

Result<> X11HotKeys::grab_keys(const Grab& grab) {
    // All requests are sent before the first answer is awaited, so the many variants do not each
    // cost a round trip.
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t variant : lock_variants(locks_))
        for (xcb_keycode_t code : grab.keycodes)
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, grab.modifiers | variant, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // Each checked request waits for its answer, so a refusal is known before this returns.
    bool refused = false;
    bool failed = false;
    // Every cookie is checked even after a refusal, and a BadAccess among other errors decides the
    // message.
    for (auto cookie : cookies) {
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
        if (!error) continue;
        (error->error_code == kBadAccess ? refused : failed) = true;
    }
    if (!refused && !failed) return {};
    // Our own grabs of the combination go again; another client's stay untouched.
    ungrab(grab);
    xcb_flush(connection_);
    return fail(
        Error::plain(refused ? "Another application holds the combination" : "The X server refused the combination"));
}

Result<HotKeyId> X11HotKeys::register_combo(const HotKeyCombo& combo) {
    Grab grab{combo_mask(combo), combo.keysym, keycodes_of(symbols_, combo.keysym)};
    // Without this check an absent key would pass as a success, since grab_keys() has nothing to
    // request and so nothing to be refused.
    if (grab.keycodes.empty()) return fail(Error::plain("The key is not on this keyboard"));
    if (auto grabbed = grab_keys(grab); !grabbed) return fail(grabbed.error());
    // The id is drawn only after the grab succeeded, so a refused combination leaves neither an id
    // nor an entry behind.
    HotKeyId id = next_id_++;
    grabs_.emplace(id, std::move(grab));
    return id;
}

void X11HotKeys::follow_keyboard_map(const xcb_mapping_notify_event_t& notify) {
    // Other mapping changes, such as pointer buttons, move no keys, so the grabs stay as they are.
    if (notify.request != XCB_MAPPING_KEYBOARD && notify.request != XCB_MAPPING_MODIFIER) {
        xcb_refresh_keyboard_mapping(symbols_, const_cast<xcb_mapping_notify_event_t*>(&notify));
        return;
    }
    // Let go with the old keys and lock masks before learning the new ones.
    for (const auto& [id, grab] : grabs_) ungrab(grab);
    // The symbols have to be refreshed before the lock masks and keycodes are looked up, because
    // both lookups go through them.
    xcb_refresh_keyboard_mapping(symbols_, const_cast<xcb_mapping_notify_event_t*>(&notify));
    load_lock_masks();
    for (auto& [id, grab] : grabs_) {
        grab.keycodes = keycodes_of(symbols_, grab.keysym);
        // A key the new map lacks, or one another client took meanwhile, waits for the next
        // change of the map.
        if (!grab_keys(grab)) grab.keycodes.clear();
    }
    // What was held was recorded under the old map, so the next press of each combination counts
    // as a new one.
    held_.clear();
    xcb_flush(connection_);
}

void X11HotKeys::unregister(HotKeyId id) {
    auto grab = grabs_.find(id);
    // An unknown or already removed id is ignored.
    if (grab == grabs_.end()) return;
    ungrab(grab->second);
    // A round trip: once this returns, another client can have the combination.
    XcbPtr<xcb_get_input_focus_reply_t> done(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    grabs_.erase(grab);
    held_.erase(id);
}

// Only queues the requests; the caller flushes or makes a round trip. It has to see the same lock
// masks and keycodes as grab_keys() did, or some variants would stay grabbed.
void X11HotKeys::ungrab(const Grab& grab) {
    for (std::uint16_t variant : lock_variants(locks_))
        for (xcb_keycode_t code : grab.keycodes) xcb_ungrab_key(connection_, code, root_, grab.modifiers | variant);
}

std::optional<int> X11HotKeys::event_descriptor() const { return xcb_get_file_descriptor(connection_); }

// Strips the lock bits and asks for an exact match of the remaining modifiers. With NumLock on
// 0x10 and CapsLock on 0x02, Ctrl+Alt with NumLock lit arrives as 0x1c and is compared as 0x0c; an
// additional Shift would make it 0x0d and match a different grab or none.
std::optional<HotKeyId> X11HotKeys::grab_of(xcb_keycode_t code, std::uint16_t state) const {
    std::uint16_t modifiers = state & kModifierBits & ~(locks_.num | locks_.caps | locks_.scroll);
    for (const auto& [id, grab] : grabs_)
        if (grab.modifiers == modifiers && std::ranges::find(grab.keycodes, code) != grab.keycodes.end()) return id;
    return std::nullopt;
}

void X11HotKeys::dispatch_events() {
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        // The top bit only marks events sent by another client, so it is masked off before the
        // type is compared.
        std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            follow_keyboard_map(*reinterpret_cast<xcb_mapping_notify_event_t*>(event.get()));
            continue;
        }
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event.get());
        if (type == XCB_KEY_RELEASE) {
            release(key->detail, key->time);
            continue;
        }
        auto id = grab_of(key->detail, key->state);
        if (!id) continue;
        Held& held = held_[*id];
        {
            // Auto-repeat: presses while held, or a release and a press at the same instant.
            bool repeat = held.down || (held.released && held.released_at == key->time);
            held.down = true;
            held.released = false;
            if (repeat) continue;
            if (handler_) handler_({*id, true});
        }
    }
}

void X11HotKeys::release(xcb_keycode_t code, xcb_timestamp_t time) {
    // The modifiers often go up first, so a release is matched by its key alone.
    for (auto& [id, held] : held_) {
        // Several held combinations may share the key, for instance one with Shift and one
        // without, so the loop goes on after the first match.
        auto grab = grabs_.find(id);
        if (!held.down || grab == grabs_.end()) continue;
        if (std::ranges::find(grab->second.keycodes, code) == grab->second.keycodes.end()) continue;
        held.down = false;
        held.released = true;
        held.released_at = time;
        if (handler_) handler_({id, false});
    }
}

}  // namespace quill::platform::x11

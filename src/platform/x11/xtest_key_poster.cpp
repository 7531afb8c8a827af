/*
 * Sends a paste chord as fake key events, which the server treats like typing. post_chord does the
 * work for both public methods: it makes sure of a connection and the extension, reads the current
 * keyboard map, sees which modifiers are down, and sends the events in a fixed order. The checks
 * that can refuse the chord come before the first fake event, so a refusal there leaves the
 * keyboard as it was.
 */
#include "platform/x11/xtest_key_poster.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/x11_texts.h"
#include "platform/x11/xcb_support.h"

namespace quill::platform::x11 {
namespace {

constexpr xcb_keysym_t kKeysymV = 0x0076;
constexpr xcb_keysym_t kKeysymControlL = 0xffe3;
constexpr xcb_keysym_t kKeysymShiftL = 0xffe1;
constexpr xcb_keysym_t kKeysymInsert = 0xff63;
// Index of the Lock modifier in the modifier mapping: Caps Lock is a state, not a held key.
constexpr int kLockModifier = 1;

struct Keyboard {
    xcb_keycode_t control = 0;
    xcb_keycode_t shift = 0;
    xcb_keycode_t v = 0;
    // Not on every keyboard map.
    std::optional<xcb_keycode_t> insert;
    // Keycodes bound to a modifier other than Lock, each listed once.
    std::vector<xcb_keycode_t> modifiers;
};

// The keycode that types `keysym` without any modifier, else in any column.
std::optional<xcb_keycode_t> keycode_of(const xcb_get_keyboard_mapping_reply_t* mapping, xcb_keycode_t first,
                                        xcb_keysym_t keysym) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    int per = mapping->keysyms_per_keycode;
    int count = xcb_get_keyboard_mapping_keysyms_length(mapping);
    if (per <= 0) return std::nullopt;
    // Goes through column 0 of all keycodes before column 1, so a key that gives the keysym
    // unshifted wins over a lower keycode that needs a modifier. With first 8 and 4 keysyms per
    // keycode, a match at index 9 is column 1 of keycode 8 + 9 / 4 = 10.
    for (int column = 0; column < per; ++column)
        for (int i = column; i < count; i += per)
            if (syms[i] == keysym) return static_cast<xcb_keycode_t>(first + i / per);
    return std::nullopt;
}

std::optional<Keyboard> read_keyboard(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_keycode_t first = setup->min_keycode;
    // Both ends of the range count: keycodes 8 to 255 make 248. Both requests go out before either
    // reply is awaited, which saves a round trip.
    auto mapping_cookie = xcb_get_keyboard_mapping(c, first, static_cast<std::uint8_t>(setup->max_keycode - first + 1));
    auto modifier_cookie = xcb_get_modifier_mapping(c);
    XcbPtr<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(c, mapping_cookie, nullptr));
    XcbPtr<xcb_get_modifier_mapping_reply_t> modifiers(xcb_get_modifier_mapping_reply(c, modifier_cookie, nullptr));
    if (!mapping || !modifiers) return std::nullopt;
    auto control = keycode_of(mapping.get(), first, kKeysymControlL);
    auto shift = keycode_of(mapping.get(), first, kKeysymShiftL);
    auto v = keycode_of(mapping.get(), first, kKeysymV);
    // Insert is not required here; post_chord refuses only the chord that needs it.
    if (!control || !shift || !v) return std::nullopt;
    Keyboard keyboard{*control, *shift, *v, keycode_of(mapping.get(), first, kKeysymInsert), {}};
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    int per = modifiers->keycodes_per_modifier;
    // The reply is eight rows of per keycodes, one row for each modifier, with 0 in unused slots.
    // A key may stand in several rows; listing it once keeps it from being released and pressed
    // again twice.
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == kLockModifier) continue;
        for (int i = 0; i < per; ++i) {
            xcb_keycode_t code = codes[modifier * per + i];
            if (code != 0 && std::ranges::find(keyboard.modifiers, code) == keyboard.modifiers.end())
                keyboard.modifiers.push_back(code);
        }
    }
    return keyboard;
}

}  // namespace

struct XTestKeyPoster::State {
    explicit State(std::string_view display) : connection(display) {}
    XcbConnection connection;
};

XTestKeyPoster::XTestKeyPoster(std::string display) : display_(std::move(display)) {}
XTestKeyPoster::~XTestKeyPoster() = default;

Result<> XTestKeyPoster::post_paste(bool shift) { return post_chord(true, shift, false); }

// The window is not consulted, so it must already have the focus when this is called.
Result<> XTestKeyPoster::post_shift_insert_into(const AppWindow&) { return post_chord(false, true, true); }

Result<> XTestKeyPoster::post_chord(bool control, bool shift, bool insert) {
    // A state whose connection failed is kept but not reused: ok() is false, so the next call
    // builds a new one.
    if (!state_ || !state_->connection.ok()) state_ = std::make_unique<State>(display_);
    xcb_connection_t* c = state_->connection.get();
    if (!state_->connection.ok()) return fail(texts::kNoEventSource);
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0) return fail(texts::kNoEventSource);
    // The keyboard map can change at any time (a layout switch): read it for each paste.
    std::optional<Keyboard> keyboard = read_keyboard(c);
    if (!keyboard || (insert && !keyboard->insert)) return fail(texts::kCannotMakeKeyEvent);
    xcb_keycode_t key = insert ? *keyboard->insert : keyboard->v;

    XcbPtr<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!keymap) return fail(texts::kNoEventSource);
    // The keymap holds one bit per keycode: keycode 37 is bit 5 of byte 4.
    auto held = [&](xcb_keycode_t code) { return (keymap->keys[code / 8] & (1u << (code % 8))) != 0; };
    std::vector<xcb_keycode_t> released;
    for (xcb_keycode_t code : keyboard->modifiers)
        if (held(code)) released.push_back(code);

    // XCB_CURRENT_TIME is 0, which XTest takes as no delay before the event.
    auto fake = [&](std::uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    // What the user still holds (Shift of Shift+Return, the shortcut's Super) would turn
    // the chord into another one: let go of it around the chord, then hold it again.
    for (xcb_keycode_t code : released) fake(XCB_KEY_RELEASE, code);
    if (control) fake(XCB_KEY_PRESS, keyboard->control);
    if (shift) fake(XCB_KEY_PRESS, keyboard->shift);
    // The key goes down and up while the modifiers are held, and they are let go in reverse order.
    fake(XCB_KEY_PRESS, key);
    fake(XCB_KEY_RELEASE, key);
    if (shift) fake(XCB_KEY_RELEASE, keyboard->shift);
    if (control) fake(XCB_KEY_RELEASE, keyboard->control);
    for (xcb_keycode_t code : released) fake(XCB_KEY_PRESS, code);
    // A round trip: the server has taken every event before this returns.
    XcbPtr<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus) return fail(texts::kNoEventSource);
    return {};
}

}  // namespace quill::platform::x11

#pragma once

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/hot_keys.h"

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace quill::platform::x11 {

// Global shortcuts as passive key grabs on the root window, on a connection of its own.
// Each combination is grabbed with every variant of NumLock, CapsLock and ScrollLock, so the
// shortcut works whatever lock is on; a grab another client holds (BadAccess) is refused.
// The grabs follow the keyboard map when another layout moves the key.
class X11HotKeys final : public HotKeyService {
public:
    static Result<std::unique_ptr<X11HotKeys>> open();
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    Result<HotKeyId> register_combo(const HotKeyCombo& combo) override;
    void unregister(HotKeyId id) override;
    void set_press_handler(std::function<void(const HotKeyPress&)> handler) override { handler_ = std::move(handler); }

    std::optional<int> event_descriptor() const override;
    void dispatch_events() override;

    // The modifier masks of the lock keys, as the server maps them now.
    struct LockMasks {
        std::uint16_t num = 0;
        std::uint16_t caps = 0;
        std::uint16_t scroll = 0;
    };
    // Every combination of the lock masks, the plain one first, each once.
    static std::vector<std::uint16_t> lock_variants(LockMasks locks);

private:
    X11HotKeys(xcb_connection_t* connection, xcb_window_t root);

    struct Grab {
        std::uint16_t modifiers;
        xcb_keysym_t keysym;
        // Where the key is on the keyboard now; none while the keyboard map lacks it.
        std::vector<xcb_keycode_t> keycodes;
    };

    // A key held down: auto-repeat sends its presses again.
    struct Held {
        bool down = false;
        bool released = false;
        xcb_timestamp_t released_at = 0;
    };

    void load_lock_masks();
    // Grabs every lock variant of `grab`; false, with nothing left grabbed, when refused.
    Result<> grab_keys(const Grab& grab);
    void ungrab(const Grab& grab);
    // The keyboard map changed (another layout, or keys remapped): the keys are grabbed
    // again where the combinations' keys are now.
    void follow_keyboard_map(const xcb_mapping_notify_event_t& notify);
    std::optional<HotKeyId> grab_of(xcb_keycode_t code, std::uint16_t state) const;
    void release(xcb_keycode_t code, xcb_timestamp_t time);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_key_symbols_t* symbols_ = nullptr;
    LockMasks locks_;
    std::map<HotKeyId, Grab> grabs_;
    std::map<HotKeyId, Held> held_;
    HotKeyId next_id_ = 1;
    std::function<void(const HotKeyPress&)> handler_;
};

}  // namespace quill::platform::x11

/*
 * Types the paste shortcut through a virtual keyboard made on the compositor's seat. open()
 * compiles a US keymap, notes the keycodes and modifier bits the shortcut needs, and hands the
 * keymap text to the compositor in a memory file. type_paste() then sends key and modifier events
 * built from those stored numbers, so they must come from the same keymap that was uploaded. Both
 * end in a roundtrip, which is how a refusal or a lost connection comes to light.
 */
#include "platform/wayland/virtual_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "core/file_descriptor.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_texts.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace quill::platform::wayland {
namespace {

constexpr TextPair kNoVirtualKeyboard{"The Wayland compositor offers no virtual keyboard to paste with.",
                                      "Композитор Wayland не має віртуальної клавіатури для вставки."};
constexpr TextPair kNoKeymap{"Couldn’t make a keyboard map for pasting.",
                             "Не вдалося створити розкладку клавіатури для вставки."};

constexpr std::uint32_t kKeymapFormatXkbV1 = 1;
constexpr std::uint32_t kReleased = 0;
constexpr std::uint32_t kPressed = 1;
// XKB keycodes are evdev codes plus 8.
constexpr std::uint32_t kEvdevOffset = 8;

// The keycodes here are evdev ones, as the key request expects: Control_L is 37 in XKB and is
// stored as 29. The masks have one bit per modifier index, so Shift at index 0 gives 1 and Control
// at index 2 gives 4.
struct Keymap {
    std::string text;  // with its NUL, which the size counts
    std::uint32_t control = 0;
    std::uint32_t shift = 0;
    std::uint32_t v = 0;
    std::uint32_t control_mask = 0;
    std::uint32_t shift_mask = 0;
};

// The keycode whose first level types `keysym` in the first layout.
std::optional<std::uint32_t> keycode_of(xkb_keymap* keymap, xkb_keysym_t keysym) {
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t* syms = nullptr;
        // Layout 0, level 0 is the key pressed without modifiers, so a symbol that needs Shift
        // isn't found. A keycode with no symbols gives a count of 0 and is passed over.
        int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
        for (int i = 0; i < count; ++i)
            if (syms[i] == keysym) return code;
    }
    return std::nullopt;
}

// The layout is fixed, not the user's, so the `v` key is found whatever layout they type with. The
// result is empty if any key or modifier is missing.
std::optional<Keymap> standard_keymap() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) return std::nullopt;
    xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::optional<Keymap> made;
    if (keymap != nullptr) {
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        auto control = keycode_of(keymap, XKB_KEY_Control_L);
        auto shift = keycode_of(keymap, XKB_KEY_Shift_L);
        auto v = keycode_of(keymap, XKB_KEY_v);
        xkb_mod_index_t control_index = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        xkb_mod_index_t shift_index = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        if (text != nullptr && control && shift && v && control_index != XKB_MOD_INVALID &&
            shift_index != XKB_MOD_INVALID) {
            // The length plus one copies the terminating NUL into the string, so that size()
            // counts it.
            made = Keymap{std::string(text, std::strlen(text) + 1),
                          *control - kEvdevOffset,
                          *shift - kEvdevOffset,
                          *v - kEvdevOffset,
                          1u << control_index,
                          1u << shift_index};
        }
        // The text is allocated for the caller to free; freeing a null one is harmless.
        std::free(text);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return made;
}

// The keymap in a sealed-off memory file the compositor maps.
std::optional<FileDescriptor> keymap_file(const std::string& text) {
    FileDescriptor fd(::memfd_create("quillstack-keymap", MFD_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    std::size_t written = 0;
    // A write may take only part of the text, so the loop goes on from where it stopped. The
    // offset ends at the end of the file, which doesn't matter to a reader that maps it.
    while (written < text.size()) {
        ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
        if (n <= 0) return std::nullopt;
        written += static_cast<std::size_t>(n);
    }
    return fd;
}

}  // namespace

struct VirtualKeyboard::Impl {
    std::unique_ptr<Display> display;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    Keymap keymap;

    // Runs before the members are destroyed, so the display is still connected. The roundtrip
    // makes sure the compositor has handled the keyboard's removal before the connection closes.
    ~Impl() {
        if (keyboard != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard);
        if (display) display->roundtrip();
    }

    // Milliseconds cut to 32 bits, which wrap around after about 49.7 days; the protocol sets no
    // base for the time.
    std::uint32_t now() const {
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    void key(std::uint32_t code, std::uint32_t state) { zwp_virtual_keyboard_v1_key(keyboard, now(), code, state); }
    // The three zeros are latched modifiers, locked modifiers and layout group, so no Caps Lock or
    // other layout alters the shortcut.
    void modifiers(std::uint32_t depressed) { zwp_virtual_keyboard_v1_modifiers(keyboard, depressed, 0, 0, 0); }
};

VirtualKeyboard::VirtualKeyboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VirtualKeyboard::~VirtualKeyboard() = default;

Result<std::unique_ptr<VirtualKeyboard>> VirtualKeyboard::open() {
    auto display = Display::connect();
    if (!display) return fail(display.error());
    // Offered only when there is a seat too, so seat() below isn't null.
    if (!(*display)->offered().virtual_keyboard) return fail(kNoVirtualKeyboard);
    auto keymap = standard_keymap();
    if (!keymap) return fail(kNoKeymap);
    auto file = keymap_file(keymap->text);
    if (!file) return fail(kNoKeymap);

    auto impl = std::make_unique<Impl>();
    impl->display = std::move(*display);
    impl->keymap = std::move(*keymap);
    auto* manager = reinterpret_cast<zwp_virtual_keyboard_manager_v1*>(impl->display->virtual_keyboard());
    impl->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, impl->display->seat());
    // The size includes the NUL. The file stays open until open() returns, past the roundtrip that
    // delivers it.
    zwp_virtual_keyboard_v1_keymap(impl->keyboard, kKeymapFormatXkbV1, file->get(),
                                   static_cast<std::uint32_t>(impl->keymap.text.size()));
    // A compositor that refuses ("unauthorized", as newer ones do for sandboxed clients) says so
    // with a protocol error.
    if (!impl->display->roundtrip()) return fail(kNoVirtualKeyboard);
    return std::unique_ptr<VirtualKeyboard>(new VirtualKeyboard(std::move(impl)));
}

bool VirtualKeyboard::usable() const { return impl_->keyboard != nullptr && !impl_->display->broken(); }

// The protocol has a separate request for modifier state, so each change of Control or Shift is a
// key event followed by the new mask. With Control as 4 and Shift as 1 the masks run 4, 5, 4, 0
// with `shift`, and 4, 0 without. Keys are released in reverse order and the mask ends at 0, so
// nothing stays held.
Result<> VirtualKeyboard::type_paste(bool shift) {
    if (!usable()) return fail(texts::kConnectionLost);
    const Keymap& map = impl_->keymap;
    std::uint32_t held = map.control_mask;
    impl_->key(map.control, kPressed);
    impl_->modifiers(held);
    if (shift) {
        impl_->key(map.shift, kPressed);
        held |= map.shift_mask;
        impl_->modifiers(held);
    }
    impl_->key(map.v, kPressed);
    impl_->key(map.v, kReleased);
    if (shift) {
        impl_->key(map.shift, kReleased);
        held &= ~map.shift_mask;
        impl_->modifiers(held);
    }
    impl_->key(map.control, kReleased);
    impl_->modifiers(0);
    if (!impl_->display->roundtrip()) return fail(texts::kConnectionLost);
    return {};
}

}  // namespace quill::platform::wayland

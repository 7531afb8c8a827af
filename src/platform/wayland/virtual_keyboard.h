#pragma once

#include <cstdint>
#include <memory>

#include "core/error.h"
#include "platform/paste_access.h"
#include "platform/windows.h"
#include "platform/wayland/wayland_texts.h"

// Ctrl+V through the compositor's virtual keyboard (zwp_virtual_keyboard_manager_v1: sway,
// Hyprland and the other wlroots compositors): keys typed on the seat, into whichever window has
// the keyboard focus, Wayland or Xwayland alike.
namespace quill::platform::wayland {

class VirtualKeyboard {
public:
    // Connects to WAYLAND_DISPLAY, creates the keyboard and uploads its keymap (a standard US
    // one) once: an Xwayland client can lose the first key typed after a new keymap, so there
    // is never one right before a paste. Fails where the compositor offers no virtual keyboard.
    static Result<std::unique_ptr<VirtualKeyboard>> open();
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // Ctrl+V, or Ctrl+Shift+V, pressed and released with the modifier state to match; returns
    // once the compositor has taken every event.
    Result<> type_paste(bool shift);
    bool usable() const;

    struct Impl;

private:
    explicit VirtualKeyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class VirtualKeyboardPasteAccess final : public PasteAccess {
public:
    explicit VirtualKeyboardPasteAccess(VirtualKeyboard* keyboard) : keyboard_(keyboard) {}
    bool may_post_events() override { return keyboard_ != nullptr && keyboard_->usable(); }

private:
    VirtualKeyboard* keyboard_;
};

class VirtualKeyboardPoster final : public KeyPoster {
public:
    explicit VirtualKeyboardPoster(VirtualKeyboard& keyboard) : keyboard_(keyboard) {}
    Result<> post_paste(bool shift) override { return keyboard_.type_paste(shift); }
    Result<> post_shift_insert_into(const AppWindow&) override { return fail(texts::kNoShiftInsert); }

private:
    VirtualKeyboard& keyboard_;
};

}  // namespace quill::platform::wayland

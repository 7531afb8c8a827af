#pragma once

#include <memory>
#include <string>

#include "platform/windows.h"

namespace quill::platform::x11 {

// Ctrl+V (or Shift+Insert) through the XTest extension, to whichever window has the keyboard focus.
// Holds its own connection, made on first use and again after it breaks.
class XTestKeyPoster final : public KeyPoster {
public:
    explicit XTestKeyPoster(std::string display = {});
    ~XTestKeyPoster() override;
    XTestKeyPoster(const XTestKeyPoster&) = delete;
    XTestKeyPoster& operator=(const XTestKeyPoster&) = delete;

    Result<> post_paste(bool shift) override;
    Result<> post_shift_insert_into(const AppWindow& target) override;

private:
    // The chord: the modifiers pressed in order around the key.
    Result<> post_chord(bool control, bool shift, bool insert);
    struct State;
    std::string display_;
    std::unique_ptr<State> state_;
};

}  // namespace quill::platform::x11

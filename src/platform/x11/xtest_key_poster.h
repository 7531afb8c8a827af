#pragma once

#include <memory>
#include <string>

#include "platform/windows.h"

namespace quill::platform::x11 {

// Ctrl+V through the XTest extension, to whichever window has the keyboard focus.
// Holds its own connection, made on first use and again after it breaks.
class XTestKeyPoster final : public KeyPoster {
public:
    explicit XTestKeyPoster(std::string display = {});
    ~XTestKeyPoster() override;
    XTestKeyPoster(const XTestKeyPoster&) = delete;
    XTestKeyPoster& operator=(const XTestKeyPoster&) = delete;

    Result<> post_paste(bool shift) override;

private:
    struct State;
    std::string display_;
    std::unique_ptr<State> state_;
};

}  // namespace quill::platform::x11

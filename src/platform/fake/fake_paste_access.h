#pragma once

#include <optional>

#include "platform/paste_access.h"

namespace quill::platform::fake {

// Allowed or not; with `asked`, a desktop that asks the user, in that state of its consent.
class FakePasteAccess final : public PasteAccess {
public:
    explicit FakePasteAccess(bool allowed) : allowed(allowed) {}
    bool may_post_events() override { return asked ? *asked == PasteConsent::Granted : allowed; }
    PasteConsent consent() override {
        if (asked) return *asked;
        return allowed ? PasteConsent::Granted : PasteConsent::Unavailable;
    }
    bool asks_consent() override { return asked.has_value(); }
    bool consent_persists() override { return persists; }
    void ask_again() override {
        ++asks;
        if (asked) asked = PasteConsent::Asking;
    }

    bool allowed;
    std::optional<PasteConsent> asked;
    bool persists = false;
    int asks = 0;
};

}  // namespace quill::platform::fake

/*
 * Reports whatever front application the test put in `app`, or nothing when it is empty, and
 * counts each query, including those finding nothing.
 */
#pragma once

#include "platform/clipboard_reader.h"

namespace quill::platform::fake {

class FakeWindowTracker final : public WindowTracker {
public:
    FakeWindowTracker() = default;
    explicit FakeWindowTracker(std::optional<FrontApp> app) : app(std::move(app)) {}

    std::optional<FrontApp> front_app() override {
        ++calls;
        if (!app) return std::nullopt;
        return *app;
    }

    std::optional<FrontApp> app;
    int calls = 0;
};

}  // namespace quill::platform::fake

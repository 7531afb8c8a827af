/*
 * Answers a query for the frontmost application with whatever the public field holds at that
 * moment, or nothing, and counts the queries, unanswered ones included.
 */
#pragma once

#include "platform/pasteboard.h"

namespace quill::platform::fake {

class FakeWorkspace final : public Workspace {
public:
    FakeWorkspace() = default;
    explicit FakeWorkspace(std::optional<FrontmostApp> app) : app(std::move(app)) {}

    std::optional<FrontmostApp> frontmost_app() override {
        ++calls;
        if (!app) return std::nullopt;
        return *app;
    }

    std::optional<FrontmostApp> app;
    int calls = 0;
};

}  // namespace quill::platform::fake

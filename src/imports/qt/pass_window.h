#pragma once

#include <cstdint>
#include <functional>

#include "core/error.h"
#include "core/text.h"
#include "imports/planning.h"

namespace quill::imports::qt {

// Shows one pass of the import: `work` runs on the "quillstack-import" thread while a modal
// window titled `title` counts the items processed out of `total`; its Stop sets
// progress.stop. Returns once the worker has finished. Fails only when the window or the
// thread cannot be had, and then `work` has not run.
class PassWindow {
public:
    virtual ~PassWindow() = default;
    virtual Result<> run(TextPair title, std::uint64_t total, imports::Progress& progress,
                         std::function<void()> work) = 0;
};

}  // namespace quill::imports::qt

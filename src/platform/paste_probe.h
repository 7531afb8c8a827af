#pragma once

#include <memory>

#include "core/error.h"

namespace quill::platform {

// A fresh process of this application asked whether it may post synthetic key presses
// ("--check-paste-access"): a running process learns of a grant only this way.
class PasteProbe {
public:
    enum class State { Running, Granted, Denied };

    // Ending the probe kills a process still running and reaps it.
    virtual ~PasteProbe() = default;
    // Looks without waiting.
    virtual State poll() = 0;
};

class PasteProbes {
public:
    virtual ~PasteProbes() = default;
    virtual Result<std::unique_ptr<PasteProbe>> start() = 0;
};

}  // namespace quill::platform

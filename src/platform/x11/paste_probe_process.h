#pragma once

#include <filesystem>

#include "platform/paste_probe.h"

namespace quill::platform::x11 {

// Starts `executable --check-paste-access` with its standard streams on /dev/null; its exit
// status 0 means "granted".
class ProcessPasteProbes final : public PasteProbes {
public:
    explicit ProcessPasteProbes(std::filesystem::path executable) : executable_(std::move(executable)) {}
    Result<std::unique_ptr<PasteProbe>> start() override;

private:
    std::filesystem::path executable_;
};

// This process's own executable.
std::filesystem::path own_executable();

}  // namespace quill::platform::x11

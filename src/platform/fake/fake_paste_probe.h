/*
 * Hands out probes that share their maker's state: poll() reads the current `answer`, so changing
 * it also affects probes already started. Each probe refers back to the FakePasteProbes that made
 * it, which must outlive it.
 */
#pragma once

#include <memory>
#include <optional>

#include "platform/paste_probe.h"

namespace quill::platform::fake {

// Probes that answer what the test says; `running` counts those not yet ended.
class FakePasteProbes final : public PasteProbes {
public:
    Result<std::unique_ptr<PasteProbe>> start() override {
        // A refused start leaves both `started` and `running` as they were.
        if (start_error) return fail(*start_error);
        ++started;
        return std::unique_ptr<PasteProbe>(std::make_unique<Probe>(*this));
    }

    PasteProbe::State answer = PasteProbe::State::Running;
    std::optional<Error> start_error;
    int started = 0;
    int running = 0;

private:
    class Probe final : public PasteProbe {
    public:
        explicit Probe(FakePasteProbes& owner) : owner_(owner) { ++owner_.running; }
        ~Probe() override { --owner_.running; }
        State poll() override { return owner_.answer; }

    private:
        FakePasteProbes& owner_;
    };
};

}  // namespace quill::platform::fake

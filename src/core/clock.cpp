/*
 * Supplies the real clock as one shared object, made on the first call to system_clock().
 */
#include "core/clock.h"

#include <thread>

namespace quill {
namespace {

class SystemClock final : public Clock {
public:
    std::int64_t now_ms() override {
        using namespace std::chrono;
        // Name lookup before :: skips functions, so this finds std::chrono's clock and not
        // quill::system_clock().
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    std::chrono::steady_clock::time_point monotonic() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace quill

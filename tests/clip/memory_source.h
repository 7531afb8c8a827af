#pragma once

#include <algorithm>
#include <atomic>

#include "clip/payload_stream.h"

namespace quill::test {

// Streamed data from memory; it can be made to stop after some blocks, or to fail.
class MemorySource final : public clip::DataSource {
public:
    explicit MemorySource(Bytes data) : data_(std::move(data)) {}

    Result<bool> read(std::span<std::uint8_t> buffer) override {
        if (reads_before_stop && reads++ >= *reads_before_stop)
            return fail(Error(Text::same("stopped"), clip::kStreamStopped));
        if (buffer.size() > data_.size() - offset_) return false;
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(offset_), buffer.size(), buffer.begin());
        offset_ += buffer.size();
        return true;
    }

    Result<bool> at_end() override { return offset_ == data_.size(); }

    std::optional<int> reads_before_stop;
    int reads = 0;

private:
    Bytes data_;
    std::size_t offset_ = 0;
};

}  // namespace quill::test

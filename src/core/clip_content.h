#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

using Bytes = std::vector<std::uint8_t>;

// One clipboard type with its data.
struct Representation {
    std::string type;
    Bytes data;

    bool operator==(const Representation&) const = default;
};

// One clipboard item; the order of representations is the order they were read in.
struct ClipItem {
    std::vector<Representation> representations;

    const Representation* find(std::string_view type) const;
    bool operator==(const ClipItem&) const = default;
};

// A clip's content: its items in clipboard order.
using ClipContent = std::vector<ClipItem>;

inline Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string_view as_text(const Bytes& data) { return {reinterpret_cast<const char*>(data.data()), data.size()}; }

}  // namespace quill

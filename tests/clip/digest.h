#pragma once

#include <openssl/evp.h>

#include <array>

#include "core/clip_content.h"

namespace quill::test {

// SHA-256 of the bytes, worked out apart from the code under test.
inline std::array<std::uint8_t, 32> sha256_of(const Bytes& data) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

}  // namespace quill::test

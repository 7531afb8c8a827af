#pragma once

#include <concepts>
#include <limits>

namespace quill {

// Arithmetic on sizes and limits stops at the type's maximum instead of wrapping.
template <std::unsigned_integral T>
constexpr T saturating_add(T a, T b) {
    return a > std::numeric_limits<T>::max() - b ? std::numeric_limits<T>::max() : a + b;
}

template <std::unsigned_integral T>
constexpr T saturating_mul(T a, T b) {
    return b != 0 && a > std::numeric_limits<T>::max() / b ? std::numeric_limits<T>::max() : a * b;
}

}  // namespace quill

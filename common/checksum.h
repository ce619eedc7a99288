// The checksum of the hand-over block and of the stock journal: 32-bit FNV-1a,
// enough to tell a damaged or half-written block from a whole one.
#pragma once
#include <cstddef>
#include <cstdint>

inline std::uint32_t Fnv1a(const std::uint8_t* p, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

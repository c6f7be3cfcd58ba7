// SHA-256, for tests that pin a table to a known digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct sha256_state {
    std::array<std::uint32_t, 8> hash{};
    std::array<std::uint8_t, 64> block{};
    std::size_t block_used = 0;
    std::uint64_t total_bytes = 0;
};

void sha256_begin(sha256_state& s);
void sha256_add(sha256_state& s, const std::uint8_t* data, std::size_t size);
// The digest as 64 lower-case hex digits; s is used up.
std::string sha256_finish_hex(sha256_state& s);

// The digest of one buffer, as sha256_finish_hex gives it.
std::string sha256_hex(const std::uint8_t* data, std::size_t size);

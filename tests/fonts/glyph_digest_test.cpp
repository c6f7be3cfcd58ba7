// The built-in glyph tables pinned to the VGA ROM text fonts by their SHA-256
// digests, and the hash itself checked against the published test vectors.
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/glyph_data.h"
#include "tests/support/sha256.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The ROM fonts as one byte per glyph row, leftmost pixel in the top bit,
// codes 0-255 one after another.
const std::string rom_8x16_digest = "c7dd5990fa5401649cf69e9bbb4c8a51f86865939b9318281a27de7f314eda3a";
const std::string rom_8x8_digest = "75c79a7e7fa423dda67ec6d6d76cec86b63f85677726368750c75b0920ddf319";

std::string digest_of(const std::string& text)
{
    return sha256_hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(sha256, gives_the_published_digests)
{
    const struct {
        const char* name;
        std::string message;
        const char* digest;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 448 bits: the padding spills into a second block.
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(digest_of(c.message), c.digest) << c.name;
    }
}

TEST(sha256, a_million_letters_fed_in_uneven_pieces_give_the_published_digest)
{
    const std::string piece(997, 'a');
    sha256_state s;
    sha256_begin(s);
    std::size_t left = 1000000;
    while (left > 0) {
        const std::size_t size = left < piece.size() ? left : piece.size();
        sha256_add(s, reinterpret_cast<const std::uint8_t*>(piece.data()), size);
        left -= size;
    }
    EXPECT_EQ(sha256_finish_hex(s), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The working table packed back to one byte per row.
template <std::size_t n> std::vector<std::uint8_t> packed_rows(const std::array<std::uint8_t, n>& pixels)
{
    std::vector<std::uint8_t> rows(n / 8, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (pixels[i] != 0) {
            rows[i / 8] = static_cast<std::uint8_t>(rows[i / 8] | (0x80U >> (i % 8)));
        }
    }
    return rows;
}

TEST(glyph_digest, both_tables_are_the_vga_rom_fonts)
{
    init_glyph_tables();
    const auto working_8x16 = packed_rows(font_8x16_pixels);
    const auto working_8x8 = packed_rows(font_8x8_pixels);
    ASSERT_EQ(working_8x16.size(), 4096U);
    ASSERT_EQ(working_8x8.size(), 2048U);
    EXPECT_EQ(sha256_hex(working_8x16.data(), working_8x16.size()), rom_8x16_digest) << "working 8x16 table";
    EXPECT_EQ(sha256_hex(working_8x8.data(), working_8x8.size()), rom_8x8_digest) << "working 8x8 table";
    EXPECT_EQ(sha256_hex(glyph_rows_8x16.data(), glyph_rows_8x16.size()), rom_8x16_digest) << "constant 8x16 rows";
    EXPECT_EQ(sha256_hex(glyph_rows_8x8.data(), glyph_rows_8x8.size()), rom_8x8_digest) << "constant 8x8 rows";
}

} // namespace

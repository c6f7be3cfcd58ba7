// The x87 precision control that the program sets before its first
// statement, from the start states the systems give a thread: Windows'
// 53-bit significand (control word 0x027F), Linux's 64-bit one (0x037F), and
// one with exceptions unmasked and another rounding. Wine starts its
// threads in a state of its own, so the Windows start is scripted here.
#include "runtime/platform/platform.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

#if defined(__i386__) || defined(__x86_64__)
std::uint16_t control_word()
{
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void set_control_word(std::uint16_t word)
{
    asm volatile("fldcw %0" : : "m"(word));
}

// Precision control: bits 8 and 9; 11 is the 64-bit significand.
constexpr std::uint16_t precision_bits = 0x0300;

TEST(fpu_precision, becomes_64_bits_and_keeps_the_masks_and_the_rounding)
{
    struct start_case {
        const char* what;
        std::uint16_t start;
    };
    const start_case cases[] = {
        {"Windows' start, 53 bits", 0x027F},
        {"Linux's start, 64 bits", 0x037F},
        {"24 bits", 0x007F},
        {"division by zero unmasked, rounding towards zero", 0x0E7B},
    };
    const std::uint16_t saved = control_word();
    for (const auto& c : cases) {
        set_control_word(c.start);
        set_fpu_extended_precision();
        const std::uint16_t now = control_word();
        EXPECT_EQ(now & precision_bits, precision_bits) << c.what;
        EXPECT_EQ(now & ~precision_bits & 0x1FFF, c.start & ~precision_bits & 0x1FFF) << c.what << ": other bits moved";
    }
    set_control_word(saved);
}
#else
TEST(fpu_precision, becomes_64_bits_and_keeps_the_masks_and_the_rounding)
{
    GTEST_SKIP() << "no x87 unit";
}
#endif

} // namespace

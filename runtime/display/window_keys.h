// The keys freeglut reports apart from characters (its special-key
// callbacks), under freeglut's names, and the runtime key code each one
// becomes. The window callbacks translate here, so that the key translation
// below sees runtime key codes only; window.cpp checks every number against
// freeglut's own header.
#pragma once

#include "runtime/base/key_codes.h"

#include <array>
#include <cstdint>

// freeglut's special-key numbers (GLUT_KEY_*).
constexpr std::int32_t glut_key_f1 = 1; // F1 to F12 are 1 to 12
constexpr std::int32_t glut_key_f10 = 10;
constexpr std::int32_t glut_key_f11 = 11;
constexpr std::int32_t glut_key_f12 = 12;
constexpr std::int32_t glut_key_left = 100;
constexpr std::int32_t glut_key_up = 101;
constexpr std::int32_t glut_key_right = 102;
constexpr std::int32_t glut_key_down = 103;
constexpr std::int32_t glut_key_page_up = 104;
constexpr std::int32_t glut_key_page_down = 105;
constexpr std::int32_t glut_key_home = 106;
constexpr std::int32_t glut_key_end = 107;
constexpr std::int32_t glut_key_insert = 108;
// freeglut reports the six modifier keys whenever their state changes.
constexpr std::int32_t glut_key_shift_l = 112;
constexpr std::int32_t glut_key_shift_r = 113;
constexpr std::int32_t glut_key_ctrl_l = 114;
constexpr std::int32_t glut_key_ctrl_r = 115;
constexpr std::int32_t glut_key_alt_l = 116;
constexpr std::int32_t glut_key_alt_r = 117;

struct glut_special_key {
    std::int32_t glut_key;
    std::int32_t code;
};
constexpr std::array<glut_special_key, 17> glut_special_keys{{
    {glut_key_f11, key_f11},
    {glut_key_f12, key_f12},
    {glut_key_left, key_left},
    {glut_key_up, key_up},
    {glut_key_right, key_right},
    {glut_key_down, key_down},
    {glut_key_page_up, key_page_up},
    {glut_key_page_down, key_page_down},
    {glut_key_home, key_home},
    {glut_key_end, key_end},
    {glut_key_insert, key_insert},
    {glut_key_shift_l, key_left_shift},
    {glut_key_shift_r, key_right_shift},
    {glut_key_ctrl_l, key_left_ctrl},
    {glut_key_ctrl_r, key_right_ctrl},
    {glut_key_alt_l, key_left_alt},
    {glut_key_alt_r, key_right_alt},
}};
static_assert(glut_special_keys.size() == 17);

// The runtime key code of a freeglut special key; 0 for a number the
// runtime has no key for.
constexpr std::int32_t key_code_of_glut_special(std::int32_t glut_key)
{
    if (glut_key >= glut_key_f1 && glut_key <= glut_key_f10) {
        return key_function(glut_key - glut_key_f1 + 1);
    }
    for (const auto& key : glut_special_keys) {
        if (key.glut_key == glut_key) {
            return key.code;
        }
    }
    return 0;
}
static_assert(key_code_of_glut_special(glut_key_f1) == 0x3B00 && key_code_of_glut_special(glut_key_f10) == 0x4400);

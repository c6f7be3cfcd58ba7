// The special keys of the window library become runtime key codes, checked
// against freeglut's own numbers.
#include "runtime/display/window_keys.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

namespace {

TEST(window_keys, each_special_key_of_freeglut_becomes_its_runtime_code)
{
    struct special_case {
        int glut_key;
        std::int32_t code;
    };
    const special_case cases[] = {
        {GLUT_KEY_F1, 0x3B00},
        {GLUT_KEY_F2, 0x3C00},
        {GLUT_KEY_F9, 0x4300},
        {GLUT_KEY_F10, 0x4400},
        {GLUT_KEY_F11, 0x8500},
        {GLUT_KEY_F12, 0x8600},
        {GLUT_KEY_LEFT, 0x4B00},
        {GLUT_KEY_UP, 0x4800},
        {GLUT_KEY_RIGHT, 0x4D00},
        {GLUT_KEY_DOWN, 0x5000},
        {GLUT_KEY_PAGE_UP, 0x4900},
        {GLUT_KEY_PAGE_DOWN, 0x5100},
        {GLUT_KEY_HOME, 0x4700},
        {GLUT_KEY_END, 0x4F00},
        {GLUT_KEY_INSERT, 0x5200},
        {GLUT_KEY_SHIFT_L, key_left_shift},
        {GLUT_KEY_SHIFT_R, key_right_shift},
        {GLUT_KEY_CTRL_L, key_left_ctrl},
        {GLUT_KEY_CTRL_R, key_right_ctrl},
        {GLUT_KEY_ALT_L, key_left_alt},
        {GLUT_KEY_ALT_R, key_right_alt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_code_of_glut_special(c.glut_key), c.code) << c.glut_key;
    }
}

TEST(window_keys, numbers_the_runtime_has_no_key_for_give_no_code)
{
    // freeglut's numbers beside the ones the runtime takes: Num Lock, Begin,
    // Delete, the Super keys and the gaps.
    for (const int glut_key :
         {0, 13, 99, GLUT_KEY_NUM_LOCK, GLUT_KEY_BEGIN, GLUT_KEY_DELETE, GLUT_KEY_SUPER_L, GLUT_KEY_SUPER_R, 120}) {
        EXPECT_EQ(key_code_of_glut_special(glut_key), 0) << glut_key;
    }
}

} // namespace

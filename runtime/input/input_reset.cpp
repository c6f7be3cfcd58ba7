/*
 * Resets the display layer first, then the keyboard stores, key traps and line input.
 */
#include "runtime/input/input_reset.h"

#include "runtime/display/display_reset.h"
#include "runtime/input/key_traps.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/line_input.h"

void reset_input_layer()
{
    reset_display_layer();
    reset_keyboard();
    reset_key_traps();
    reset_line_input();
}

/*
 * Runs the resets one after another, the layers underneath first; it keeps no state and reports no
 * result.
 */
#include "runtime/screen/screen_reset.h"

#include "runtime/fonts/fonts_reset.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/strings_reset.h"

void reset_screen_layer()
{
    reset_strings_layer();
    reset_fonts_layer();
    reset_images();
    reset_text_output();
    reset_screen_frames();
}

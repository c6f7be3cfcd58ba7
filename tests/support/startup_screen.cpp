/*
 * Takes fonts, images, conventional memory, strings and text output back to a fresh state in one
 * fixed run of calls, and builds the screen last, on top of them, so that a repeated call starts
 * anew.
 */
#include "tests/support/startup_screen.h"

#include "runtime/base/conventional_memory.h"
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/fonts_reset.h"
#include "runtime/fonts/palettes.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/rt_string.h"

void build_startup_like_screen()
{
    reset_fonts_layer();
    reset_images();
    init_font_metrics();
    reserve_startup_image_slots();
    reset_conventional_memory();
    reset_strings();
    lowmem_space_init();
    init_palettes();
    init_glyph_tables();
    reset_text_output();
    build_startup_screen();
}

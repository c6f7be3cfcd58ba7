/*
 * Resets the font layer: font metrics first, then the palettes.
 */
#include "runtime/display/fonts/fonts_reset.h"

#include "runtime/display/fonts/fonts.h"
#include "runtime/display/fonts/palettes.h"

void reset_fonts_layer()
{
    reset_font_metrics();
    reset_palettes();
}

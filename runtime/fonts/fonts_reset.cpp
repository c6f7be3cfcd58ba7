/*
 * Clears metrics and palettes, leaving the expanded glyph pixel tables filled.
 */
#include "runtime/fonts/fonts_reset.h"

#include "runtime/fonts/fonts.h"
#include "runtime/fonts/palettes.h"

void reset_fonts_layer()
{
    reset_font_metrics();
    reset_palettes();
}

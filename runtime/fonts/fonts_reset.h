// Every record of the fonts layer back to its start values (tests).
#pragma once

// Font metrics and working palettes all 0, as before start-up fills them.
void reset_fonts_layer();

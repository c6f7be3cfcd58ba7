// The screen as start-up leaves it, built without the rest of start-up:
// fonts, palettes, the two reserved image slots, conventional memory, the
// string system and screen mode 0. For tests, benchmarks and fuzz targets.
#pragma once

void build_startup_like_screen();

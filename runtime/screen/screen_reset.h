// Every record of the screen layer and the layers it uses back to its start
// values (tests).
#pragma once

// The strings and fonts layers, then an image table as static
// initialisation leaves it, text output and the frame hold.
void reset_screen_layer();

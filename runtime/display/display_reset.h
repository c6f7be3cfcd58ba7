// Every record of the display layer and the layers it uses back to its start
// values (tests). Sends nothing to OpenGL.
#pragma once

// The screen layer, then the frame producer and its slots, the window
// record, the viewport, the GL state cache, the mouse queue and the queue of
// hardware-image frees.
void reset_display_layer();

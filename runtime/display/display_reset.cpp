/*
 * Resets the display layer by running the screen layer's reset first and then those of the
 * display's own parts, one after another on the calling thread.
 */
#include "runtime/display/display_reset.h"

#include "runtime/display/frame_producer.h"
#include "runtime/display/gl_state.h"
#include "runtime/display/hardware_images.h"
#include "runtime/display/mouse_events.h"
#include "runtime/display/viewport.h"
#include "runtime/display/window.h"
#include "runtime/screen/screen_reset.h"

void reset_display_layer()
{
    reset_screen_layer();
    reset_frame_producer();
    reset_window();
    reset_viewport();
    reset_gl_state();
    reset_mouse_queue();
    reset_hardware_image_queue();
}

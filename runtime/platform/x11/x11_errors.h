// What happens when an X connection breaks.
#pragma once

// Installs, once per process, Xlib handlers that end the process with status
// 1 when the X server goes away (Xlib's own handler calls exit(), which runs
// static destructors under the feet of the other threads) and that ignore
// protocol errors of single requests.
void install_x11_error_handlers();

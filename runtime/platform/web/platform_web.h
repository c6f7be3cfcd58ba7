// The page's backend of the platform record: the window is the page's
// canvas, drawn by the page's window library (a freeglut, GLEW and OpenGL
// of its own, in this folder), boxes are the page's dialog, and the lock
// keys' states come with the page's key events. The program's main installs
// it; nothing else in the runtime includes it.
#pragma once

// Puts the page's services in the platform record (after reset_platform,
// which this calls first).
void install_web_platform();

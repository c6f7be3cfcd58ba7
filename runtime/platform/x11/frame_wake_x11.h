// A published frame wakes the main thread's event loop: a count on an
// eventfd that the loop polls beside freeglut's connection, so that no X
// server is on the way and no connection of another thread is needed.
#pragma once

// Makes the descriptor, once; main thread, when the window's event hooks
// are installed. Until then a wake does nothing.
void open_frame_wake();

// The descriptor the loop polls; -1 before open_frame_wake.
int frame_wake_descriptor();

// Counts a wake-up; safe from any thread.
void notify_frame_ready();

// Takes the counted wake-ups (main thread); false when there were none.
bool take_frame_wake();

// The GL driver's shader cache and a file system with no room for it.
//
// Mesa gives the cache's index file its size without taking its blocks
// (ftruncate, in the builds without posix_fallocate) and writes it through
// a mapping: on a file system that has no room for those blocks the
// driver's cache thread dies of SIGBUS, with every signal blocked, and the
// process with it, before a line could say why. So the room is looked at
// before the driver loads.
#pragma once

// False when the file system of the folder where Mesa keeps its shader
// cache lacks the room for the cache's index (where the index is there
// already, for the blocks it has not taken yet); true when it has the room,
// or the folder cannot be known. Start-up, while no other thread runs.
bool gl_shader_cache_has_room();

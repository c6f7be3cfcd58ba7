// How a system spells paths: which characters separate, where a root ends,
// which paths name their place without the working directory. Both rule
// sets are plain functions that build everywhere, so that either can be
// tested on any machine; platform.paths points at the running system's.
#pragma once

#include <cstddef>

struct path_rules {
    // A character at which a directory's name ends: '/' on Linux; '\\', '/'
    // and a drive letter's ':' on Windows.
    bool (*is_separator)(char c);
    // Length of the path's root, which a directory cut never goes into: "/"
    // on Linux; "C:\", "C:" (a drive's working directory), "\" (the working
    // drive's root) or "\\server\share\" on Windows; 0 without one.
    std::size_t (*root_length)(const char* path);
    // True when the path names its place without any working directory or
    // drive: "/..." on Linux; "C:\...", "\\server\share\..." or a device
    // path ("\\?\...", "\\.\...") on Windows.
    bool (*is_absolute)(const char* path);
    // What goes between a directory and a name.
    char separator;
};

extern const path_rules posix_paths;
extern const path_rules windows_paths;

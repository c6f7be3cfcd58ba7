#include "runtime/platform/x11/gl_driver_cache_x11.h"

#include <cstdint>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Mesa's folder of the cache inside the one the environment names, and its
// index: the cache's size in 8 bytes, then 65536 keys of 20 bytes.
constexpr const char* cache_folder = "mesa_shader_cache";
constexpr const char* index_file = "index";
constexpr std::int64_t index_bytes = 8 + 65536 * 20;
// Room besides the index for the folders Mesa makes on the way; the
// cache's entries go out through write(), which fails without harm.
constexpr std::int64_t folder_room_bytes = 64 * 1024;
constexpr std::int64_t block_bytes = 512;

// The home folder: HOME, or the user's entry in the password file.
std::string home_folder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    if (getpwuid_r(getuid(), &entry, text.data(), text.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

// Where Mesa keeps the cache, in Mesa's own order of looking; empty when
// it cannot be known.
std::string cache_path()
{
    for (const char* name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME"}) {
        const char* folder = std::getenv(name);
        if (folder != nullptr && folder[0] != '\0') {
            return std::string(folder) + "/" + cache_folder;
        }
    }
    const std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.cache/" + cache_folder;
}

// Free bytes of the file system of path, or of the nearest folder above it
// that is there; -1 when none can be looked at.
std::int64_t free_bytes_at(std::string path)
{
    struct statvfs room {};
    while (statvfs(path.c_str(), &room) != 0) {
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || path == "/") {
            return -1;
        }
        path.resize(slash == 0 ? 1 : slash);
    }
    return static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
}

} // namespace

bool gl_shader_cache_has_room()
{
    const std::string path = cache_path();
    if (path.empty()) {
        return true;
    }
    std::int64_t taken = 0;
    struct stat index {};
    if (stat((path + "/" + index_file).c_str(), &index) == 0) {
        taken = static_cast<std::int64_t>(index.st_blocks) * block_bytes;
        if (taken >= index_bytes) {
            return true;
        }
    }
    const std::int64_t free = free_bytes_at(path);
    return free < 0 || free >= index_bytes - taken + folder_room_bytes;
}

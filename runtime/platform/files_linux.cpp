/*
 * Answers file questions with single POSIX calls. Looking by name and looking at an open
 * descriptor fill the same file_facts, so a caller can compare device and inode to tell whether
 * both mean one file.
 */
#include "runtime/platform/platform.h"
#include "runtime/platform/process.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::int32_t kind_of(mode_t mode)
{
    if (S_ISREG(mode)) {
        return file_kind_regular;
    }
    if (S_ISDIR(mode)) {
        return file_kind_directory;
    }
    if (S_ISLNK(mode)) {
        return file_kind_link;
    }
    return file_kind_other;
}

void take_facts(const struct stat& info, file_facts* out)
{
    out->kind = kind_of(info.st_mode);
    out->device = static_cast<std::uint64_t>(info.st_dev);
    out->inode = static_cast<std::uint64_t>(info.st_ino);
    out->size_bytes = static_cast<std::int64_t>(info.st_size);
}

} // namespace

bool system_look_at_file(const char* name, file_facts* out)
{
    struct stat info {};
    // lstat describes a symbolic link itself, so file_kind_link can come out here.
    if (lstat(name, &info) != 0) {
        return false;
    }
    take_facts(info, out);
    return true;
}

std::int32_t system_open_file(const char* name)
{
    // O_NOFOLLOW refuses a link as the last part of the name, and O_NONBLOCK keeps a FIFO without
    // a writer from holding the open.
    return open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

bool system_look_at_open_file(std::int32_t file, file_facts* out)
{
    struct stat info {};
    if (fstat(file, &info) != 0) {
        return false;
    }
    take_facts(info, out);
    return true;
}

std::int64_t system_read_file(std::int32_t file, std::int64_t offset, std::uint8_t* buffer, std::int64_t size_bytes)
{
    if (size_bytes < 0 || offset < 0) {
        return -1;
    }
    ssize_t got = -1;
    do {
        // pread leaves the descriptor's own offset alone. A signal restarts the read; fewer bytes
        // than asked may come back, and 0 at the end of the file.
        got = pread(file, buffer, static_cast<std::size_t>(size_bytes), static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

void system_close_file(std::int32_t file)
{
    close(file);
}

bool system_delete_file(const char* name)
{
    return unlink(name) == 0;
}

bool system_is_directory(const char* path)
{
    struct stat info {};
    // Unlike lstat above, stat follows links, so a link to a directory counts.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

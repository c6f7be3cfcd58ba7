#include "runtime/platform/platform.h"
#include "runtime/platform/process.h"
#include "runtime/platform/wide_text_win32.h"

#include <cstdint>
#include <string>
#include <windows.h>

namespace {

// A handle's value fits 32 bits on every Windows, 64-bit ones included
// (HandleToLong and LongToHandle rely on it), so an open file's number is
// its handle.
std::int32_t number_of(HANDLE handle)
{
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(handle));
}

HANDLE handle_of(std::int32_t file)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file));
}

// Opens name itself, never what a reparse point at it (a symbolic link, a
// junction) leads to; a directory opens too (backup semantics). access 0
// reads nothing but the file's facts. Every other opener may go on reading,
// writing and deleting meanwhile.
HANDLE open_name(const char* name, DWORD access)
{
    const std::wstring wide = wide_of_utf8(name);
    if (wide.empty()) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::int32_t kind_of(HANDLE file, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return file_kind_link;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return file_kind_directory;
    }
    // A pipe, a console or a device opened by its name.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return file_kind_other;
    }
    return file_kind_regular;
}

// Which file it is: the volume's serial number and the file's index on it.
bool take_facts(HANDLE file, file_facts* out)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        return false;
    }
    out->kind = kind_of(file, info.dwFileAttributes);
    out->device = info.dwVolumeSerialNumber;
    out->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out->size_bytes =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return true;
}

} // namespace

bool system_look_at_file(const char* name, file_facts* out)
{
    const HANDLE file = open_name(name, 0);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = take_facts(file, out);
    CloseHandle(file);
    return known;
}

std::int32_t system_open_file(const char* name)
{
    const HANDLE file = open_name(name, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    // What a link names is never read, nor a directory or a device, which
    // could block.
    file_facts facts;
    if (!take_facts(file, &facts) || facts.kind != file_kind_regular) {
        CloseHandle(file);
        return -1;
    }
    return number_of(file);
}

bool system_look_at_open_file(std::int32_t file, file_facts* out)
{
    return take_facts(handle_of(file), out);
}

std::int64_t system_read_file(std::int32_t file, std::int64_t offset, std::uint8_t* buffer, std::int64_t size_bytes)
{
    if (size_bytes < 0 || offset < 0) {
        return -1;
    }
    // One read takes at most 4 GB; the caller reads on from where it ends.
    const DWORD wanted = size_bytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size_bytes);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (!ReadFile(handle_of(file), buffer, wanted, &got, &at)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
}

void system_close_file(std::int32_t file)
{
    CloseHandle(handle_of(file));
}

bool system_delete_file(const char* name)
{
    // A symbolic link goes itself; what it names stays.
    const std::wstring wide = wide_of_utf8(name);
    return !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}

bool system_is_directory(const char* path)
{
    const std::wstring wide = wide_of_utf8(path);
    if (wide.empty()) {
        return false;
    }
    // Through links: this open follows them.
    const HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool directory =
        GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(file);
    return directory;
}

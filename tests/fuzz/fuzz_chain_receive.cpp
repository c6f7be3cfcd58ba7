// The chain hand-over file from random bytes behind a valid trailer.
// Invariants: the file is always closed and deleted, the trailer always
// leaves the command line, and the working directory changes only for a
// well-formed file that names an existing directory, absolute or relative to
// the executable's directory (checked against a reading of the format of our
// own).
#include "program/chain_receive.h"
#include "runtime/core/startup.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char trailer[] = "arg (unique-tag:=/@*$+-)chainfzz.tmp";
constexpr char file_name[] = "chainfzz.tmp";

std::string base_directory;

std::string current_directory()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// The directory a well-formed hand-over names, and whether it is one.
struct expected_handover {
    bool well_formed = false;
    std::string directory;
};

struct cursor {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool int32(std::int32_t& out)
    {
        if (size - at < 4) {
            return false;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(data[at + static_cast<std::size_t>(i)]) << (8 * i);
        }
        at += 4;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    bool skip(std::int64_t n)
    {
        if (n < 0 || static_cast<std::uint64_t>(n) > size - at) {
            return false;
        }
        at += static_cast<std::size_t>(n);
        return true;
    }
};

expected_handover read_expected(const std::uint8_t* data, std::size_t size)
{
    expected_handover e;
    cursor in{data, size};
    std::int32_t marker = 0;
    std::int32_t length = 0;
    if (!in.int32(marker) || !in.int32(length) || length < 0 || length > chain_directory_limit) {
        return e;
    }
    const std::size_t directory_at = in.at;
    if (!in.skip(length)) {
        return e;
    }
    e.directory.assign(reinterpret_cast<const char*>(data + directory_at), static_cast<std::size_t>(length));
    e.directory.resize(std::strlen(e.directory.c_str()));
    // Each tag 256 to 262 at most once, so at most seven records.
    bool seen[7] = {};
    for (;;) {
        std::int32_t tag = 0;
        if (!in.int32(tag)) {
            return e;
        }
        if (tag == 511) {
            break;
        }
        if (tag < 256 || tag > 262 || seen[tag - 256]) {
            return e;
        }
        seen[tag - 256] = true;
        std::int32_t record_length = 0;
        if (!in.int32(record_length) || !in.skip(record_length)) {
            return e;
        }
    }
    std::int32_t end_marker = 0;
    e.well_formed = in.int32(end_marker);
    return e;
}

// The real path of the directory that path names; empty unless it is a
// directory the process may enter.
std::string reachable_directory(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || access(path.c_str(), X_OK) != 0) {
        return {};
    }
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// The executable seems to lie in the base directory, so relative names in a
// hand-over resolve there.
std::int32_t executable_in_base_directory(char* buffer, std::int32_t size)
{
    const std::string path = base_directory + "/fuzz_chain_receive";
    if (static_cast<std::int32_t>(path.size()) + 1 > size) {
        return -1;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<std::int32_t>(path.size());
}

// Leaves no directory behind when a run ends normally; after a failure it
// stays for a look.
void remove_base_directory()
{
    if (chdir("/") != 0) {
        return;
    }
    unlink((base_directory + "/" + file_name).c_str());
    rmdir((base_directory + "/sub").c_str());
    rmdir(base_directory.c_str());
}

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_chain_receive: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    reset_platform();
    char pattern[] = "/tmp/age-fuzz-chain-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
        fail("no working directory");
    }
    base_directory = current_directory();
    platform.executable_path = executable_in_base_directory;
    mkdir("sub", 0700);
    std::atexit(remove_base_directory);
    reset_strings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (chdir(base_directory.c_str()) != 0) {
        fail("cannot return to the base directory");
    }
    std::FILE* file = std::fopen(file_name, "wb");
    if (file == nullptr) {
        fail("cannot write the hand-over file");
    }
    if (size > 0) {
        std::fwrite(data, 1, size, file);
    }
    std::fclose(file);

    const expected_handover expected = read_expected(data, size);
    const std::string wanted =
        expected.well_formed && !expected.directory.empty()
            ? reachable_directory(expected.directory.front() == '/' ? expected.directory
                                                                    : base_directory + "/" + expected.directory)
            : std::string();

    const auto length = static_cast<std::int32_t>(sizeof trailer - 1);
    startup.command_line = string_new(length, 0);
    std::memcpy(startup.command_line->data, trailer, sizeof trailer - 1);
    chain_receive();

    if (startup.command_line->len != 3 || std::memcmp(startup.command_line->data, "arg", 3) != 0) {
        fail("the trailer stayed on the command line");
    }
    string_free(startup.command_line);
    startup.command_line = nullptr;
    const std::string now = current_directory();
    if (access((base_directory + "/" + file_name).c_str(), F_OK) == 0) {
        fail("the hand-over file was not deleted");
    }
    if (!expected.well_formed && now != base_directory) {
        fail("a malformed hand-over changed the working directory");
    }
    if (expected.well_formed && !wanted.empty() && now != wanted) {
        fail("a well-formed hand-over did not reach its directory");
    }
    if (expected.well_formed && wanted.empty() && now != base_directory) {
        fail("a hand-over naming no existing directory changed the working directory");
    }
    return 0;
}

#include "program/chain_receive.h"

#include "runtime/core/startup.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char trailer_start[] = "(unique-tag:=/@*$+-)chain";
constexpr std::int32_t trailer_start_length = sizeof trailer_start - 1;
static_assert(trailer_start_length == 25);

// Screen-state records: a 32-bit tag and byte length, then the bytes; the
// section ends with the end tag alone.
constexpr std::int32_t screen_state_first_tag = 256;
constexpr std::int32_t screen_state_last_tag = 262;
constexpr std::int32_t screen_state_end_tag = 511;

// Reads the hand-over file within its own size; any read past the end or
// value out of range marks it malformed.
struct handover_reader {
    std::FILE* file = nullptr;
    long size_bytes = 0;
    long position = 0;
    bool malformed = false;

    bool read_bytes(void* out, long count)
    {
        if (malformed || count < 0 || count > size_bytes - position) {
            malformed = true;
            return false;
        }
        if (count > 0 && std::fread(out, 1, static_cast<std::size_t>(count), file) != static_cast<std::size_t>(count)) {
            malformed = true;
            return false;
        }
        position += count;
        return true;
    }

    std::int32_t read_int32()
    {
        std::array<std::uint8_t, 4> bytes{};
        if (!read_bytes(bytes.data(), 4)) {
            return 0;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                         static_cast<std::uint32_t>(bytes[2]) << 16 |
                                         static_cast<std::uint32_t>(bytes[3]) << 24);
    }

    bool skip(long count)
    {
        if (malformed || count < 0 || count > size_bytes - position || std::fseek(file, count, SEEK_CUR) != 0) {
            malformed = true;
            return false;
        }
        position += count;
        return true;
    }
};

bool ends_with_trailer(const rt_string* c)
{
    if (c == nullptr || c->len < chain_trailer_length) {
        return false;
    }
    const std::uint8_t* text = c->data;
    const std::int32_t length = c->len;
    if (std::memcmp(text + length - 4, ".tmp", 4) != 0) {
        return false;
    }
    if (std::memcmp(text + length - chain_trailer_length, trailer_start, trailer_start_length) != 0) {
        return false;
    }
    // The name can only be a file of the working directory.
    const std::uint8_t* name = text + length - chain_file_name_length;
    for (std::int32_t i = 0; i < chain_file_name_length; ++i) {
        if (name[i] == '/' || name[i] == '\0') {
            return false;
        }
    }
    return true;
}

// Consumes the tagged screen-state records through the end tag. The chain
// facility that would write them is not part of this program, so nothing is
// restored.
void skip_screen_state(handover_reader& in)
{
    for (;;) {
        const std::int32_t tag = in.read_int32();
        if (in.malformed || tag == screen_state_end_tag) {
            return;
        }
        if (tag < screen_state_first_tag || tag > screen_state_last_tag) {
            in.malformed = true;
            return;
        }
        in.skip(in.read_int32());
    }
}

// The sender's working directory, or an empty string when the file is not
// a well-formed hand-over.
std::string read_handover(std::FILE* file)
{
    handover_reader in;
    in.file = file;
    if (std::fseek(file, 0, SEEK_END) != 0 || (in.size_bytes = std::ftell(file)) < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        return {};
    }
    in.read_int32();  // format marker, not checked
    const std::int32_t directory_length = in.read_int32();
    if (directory_length < 0 || directory_length > chain_directory_limit) {
        return {};
    }
    std::string directory(static_cast<std::size_t>(directory_length), '\0');
    in.read_bytes(directory.data(), directory_length);
    skip_screen_state(in);
    in.read_int32();  // end marker, not checked
    if (in.malformed) {
        return {};
    }
    // The directory is used as a C path: it ends at its first zero byte.
    directory.resize(std::strlen(directory.c_str()));
    return directory.empty() ? std::string() : directory;
}

void drop_trailer(rt_string* c)
{
    c->len -= chain_trailer_length;
    if (c->len > 0) {
        c->len -= 1;  // the space before the trailer
    }
}

}  // namespace

void chain_receive()
{
    rt_string* c = startup.command_line;
    if (!ends_with_trailer(c)) {
        return;
    }
    const std::string name(reinterpret_cast<const char*>(c->data + c->len - chain_file_name_length),
                           chain_file_name_length);
    std::string directory;
    if (std::FILE* file = std::fopen(name.c_str(), "rb")) {
        directory = read_handover(file);
        std::fclose(file);
        std::remove(name.c_str());
    }
    if (!directory.empty()) {
        platform.change_directory(directory.c_str());
    }
    drop_trailer(c);
}

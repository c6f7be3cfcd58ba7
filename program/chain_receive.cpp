#include "program/chain_receive.h"

#include "runtime/core/startup.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

chain_receive_record chain_receiver;

void reset_chain_receive()
{
    chain_receiver = chain_receive_record{};
}

namespace {

constexpr char trailer_start[] = "(unique-tag:=/@*$+-)chain";
constexpr std::int32_t trailer_start_length = sizeof trailer_start - 1;
static_assert(trailer_start_length == 25);

// Screen-state records: a 32-bit tag and byte length, then the bytes; the
// section ends with the end tag alone. Each tag comes at most once.
constexpr std::int32_t screen_state_first_tag = 256;
constexpr std::int32_t screen_state_last_tag = 262;
constexpr std::int32_t screen_state_end_tag = 511;
static_assert(screen_state_last_tag - screen_state_first_tag < 32, "one bit per tag in a 32-bit word");

// Reads the hand-over file through one buffer, within the size the file had
// when it was opened; any read past the end or value out of range marks it
// malformed. Skipped bytes are never read.
struct handover_reader {
    std::int32_t file = -1;
    std::int64_t size_bytes = 0;
    std::int64_t position = 0;     // next byte to consume
    std::int64_t buffer_start = 0; // file offset of buffer[0]
    std::int64_t buffer_used = 0;
    bool malformed = false;
    std::array<std::uint8_t, chain_read_buffer_bytes> buffer{};

    // Loads the buffer from position on; false at the end of the file or on
    // a read error.
    bool fill()
    {
        const std::int64_t wanted = std::min<std::int64_t>(chain_read_buffer_bytes, size_bytes - position);
        const std::int64_t got = platform.read_file(file, position, buffer.data(), wanted);
        if (got <= 0) {
            return false;
        }
        chain_receiver.file_bytes_read += got;
        buffer_start = position;
        buffer_used = got;
        return true;
    }

    bool read_bytes(std::uint8_t* out, std::int64_t count)
    {
        if (malformed || count < 0 || count > size_bytes - position) {
            malformed = true;
            return false;
        }
        while (count > 0) {
            if (position >= buffer_start + buffer_used && !fill()) {
                malformed = true;
                return false;
            }
            const std::int64_t at = position - buffer_start;
            const std::int64_t part = std::min(count, buffer_used - at);
            std::memcpy(out, buffer.data() + at, static_cast<std::size_t>(part));
            out += part;
            position += part;
            count -= part;
        }
        return true;
    }

    std::int32_t read_int32()
    {
        std::array<std::uint8_t, 4> bytes{};
        if (!read_bytes(bytes.data(), 4)) {
            return 0;
        }
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
    }

    bool skip(std::int64_t count)
    {
        if (malformed || count < 0 || count > size_bytes - position) {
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
        if (platform.paths->is_separator(static_cast<char>(name[i])) || name[i] == '\0') {
            return false;
        }
    }
    return true;
}

// Consumes the tagged screen-state records through the end tag. The chain
// facility that would write them is not part of this program, so nothing is
// restored. A tag seen before is refused, which also refuses any record past
// the seventh: the work stays bounded however long the file is.
void skip_screen_state(handover_reader& in)
{
    std::uint32_t seen = 0; // bit (tag - first tag) for each record read
    for (;;) {
        const std::int32_t tag = in.read_int32();
        if (in.malformed || tag == screen_state_end_tag) {
            return;
        }
        if (tag < screen_state_first_tag || tag > screen_state_last_tag) {
            in.malformed = true;
            return;
        }
        const std::uint32_t bit = 1U << static_cast<std::uint32_t>(tag - screen_state_first_tag);
        if ((seen & bit) != 0) {
            in.malformed = true;
            return;
        }
        seen |= bit;
        in.skip(in.read_int32());
    }
}

// The directory the hand-over file names (up to its first zero byte), or an
// empty string when the file is not a well-formed hand-over.
std::string read_handover(std::int32_t file, std::int64_t size_bytes)
{
    handover_reader in;
    in.file = file;
    in.size_bytes = size_bytes;
    in.read_int32(); // format marker, not checked
    const std::int32_t directory_length = in.read_int32();
    if (directory_length < 0 || directory_length > chain_directory_limit) {
        return {};
    }
    std::string directory(static_cast<std::size_t>(directory_length), '\0');
    in.read_bytes(reinterpret_cast<std::uint8_t*>(directory.data()), directory_length);
    skip_screen_state(in);
    in.read_int32(); // end marker, not checked
    if (in.malformed) {
        return {};
    }
    // The directory is used as a C path: it ends at its first zero byte.
    directory.resize(std::strlen(directory.c_str()));
    return directory;
}

bool same_file(const file_facts& a, const file_facts& b)
{
    return a.device == b.device && a.inode == b.inode;
}

// Deletes name only while it still is the file behind the open one: the
// open file keeps its inode number from being reused, so a match is our
// file, not a newcomer. What replaced the name in between (a link, a
// directory, another file) is left alone. Between this look and the delete
// the name can still be swapped: no call deletes an open file by itself, and
// only someone who may already change names in this directory can do it.
void delete_if_unchanged(const char* name, const file_facts& opened)
{
    file_facts now;
    if (platform.look_at_file(name, &now) && now.kind == file_kind_regular && same_file(now, opened)) {
        platform.delete_file(name);
    }
}

// Reads and deletes the hand-over file; the directory it names, or an empty
// string. Only a regular file is touched: the name is looked at without
// following a link before anything is opened, so a FIFO, device, socket,
// directory or link under the name is neither opened, read nor deleted. The
// open follows no link and does not block, and the open file must be the
// one looked at, in case the name changed in between.
std::string take_handover(const char* name)
{
    auto& p = platform;
    file_facts named;
    if (!p.look_at_file(name, &named) || named.kind != file_kind_regular) {
        return {};
    }
    const std::int32_t file = p.open_file(name);
    if (file < 0) {
        return {};
    }
    std::string directory;
    file_facts opened;
    if (p.look_at_open_file(file, &opened) && opened.kind == file_kind_regular && same_file(opened, named)) {
        directory = read_handover(file, opened.size_bytes);
        delete_if_unchanged(name, opened);
    }
    p.close_file(file);
    return directory;
}

// The path to change to for the directory a hand-over names; empty unless it
// is an existing directory (a link to one counts). A relative name is taken
// against the executable's directory. Start-up has normally made that the
// working directory already; joining it here explicitly means that a change
// that failed at start-up cannot make the name mean another directory.
std::string usable_directory(const std::string& named)
{
    if (named.empty()) {
        return {};
    }
    const path_rules& rules = *platform.paths;
    std::string path = named;
    if (!rules.is_absolute(named.c_str())) {
        // A name from the working drive's root, or from a drive's own
        // working directory ("\dir", "C:dir"), means another place in
        // every process.
        if (rules.root_length(named.c_str()) > 0) {
            return {};
        }
        const std::string base = executable_directory();
        if (base.empty() || !rules.is_absolute(base.c_str())) {
            return {};
        }
        path = (rules.is_separator(base.back()) ? base : base + rules.separator) + named;
    }
    if (!platform.is_directory(path.c_str())) {
        return {};
    }
    return path;
}

void drop_trailer(rt_string* c)
{
    c->len -= chain_trailer_length;
    if (c->len > 0) {
        c->len -= 1; // the space before the trailer
    }
}

} // namespace

void chain_receive()
{
    chain_receiver.file_bytes_read = 0;
    rt_string* c = startup.command_line;
    if (!ends_with_trailer(c)) {
        return;
    }
    // The hand-over lies beside the executable, whose directory start-up
    // made the working directory. When that directory cannot be found (no
    // /proc) or start-up could not go there, the working directory is still
    // the one the program was started in, and a file of that name there is
    // not the hand-over.
    if (!startup.executable_directory_missed && !executable_directory().empty()) {
        const std::string name(reinterpret_cast<const char*>(c->data + c->len - chain_file_name_length),
                               chain_file_name_length);
        const std::string directory = usable_directory(take_handover(name.c_str()));
        if (!directory.empty()) {
            platform.change_directory(directory.c_str());
        }
    }
    drop_trailer(c);
}

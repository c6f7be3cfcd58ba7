// The hand-over receiver against a scripted file system: every call that
// reaches the platform is logged, so the rules show in what is asked of it.
// A name may change between two calls, as another process could change it.
#include "program/chain_receive.h"
#include "program/program_reset.h"
#include "runtime/core/startup.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"
#include "tests/support/scripted_executable_path.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Twenty characters of marker followed by the twelve of the file name, 32 in all.
constexpr const char* trailer = "(unique-tag:=/@*$+-)chain123.tmp";
constexpr const char* file_name = "chain123.tmp";

// One name of the scripted file system.
struct scripted_entry {
    std::int32_t kind = file_kind_regular;
    // Tells entries apart. The tests give each entry they place its own number, so a swapped file
    // is seen by its inode.
    std::uint64_t inode = 0;
    std::string bytes;
    // Where a link points.
    std::string target;
};

// The moments at which a test may change the file system under the
// receiver.
enum class moment { never, after_first_look, after_first_read };

// The state behind all the scripted calls: the names, the open handles, the log of calls and one
// planned swap. SetUp replaces it whole, which also clears the log and the counters.
struct scripted_file_system {
    std::map<std::string, scripted_entry> names;
    // Holds copies of the entries, so a handle keeps its file after the name is swapped or
    // deleted, as an open descriptor does.
    std::map<std::int32_t, scripted_entry> open_files;
    // The first open of a run gets 3, the number that the expected calls are written with.
    std::int32_t next_file = 3;
    std::vector<std::string> directories;
    // A broken platform whose open goes through a link.
    bool open_follows_links = false;
    moment swap_at = moment::never;
    scripted_entry swapped_in;
    std::int32_t looks = 0;
    std::int32_t reads = 0;
    std::vector<std::string> calls;

    // Puts the planned entry under the hand-over name when its moment comes. The moment is then
    // cleared, so a swap happens at most once a run.
    void swap_if(moment now)
    {
        if (swap_at == now) {
            names[file_name] = swapped_in;
            swap_at = moment::never;
        }
    }
};

// A global, because the scripted calls have the platform's signatures and take no argument that
// could carry the state.
scripted_file_system files;

file_facts facts_of(const scripted_entry& e)
{
    file_facts facts;
    facts.kind = e.kind;
    // The device is the same for all entries, which leaves the inode as the mark of identity.
    facts.device = 1;
    facts.inode = e.inode;
    facts.size_bytes = static_cast<std::int64_t>(e.bytes.size());
    return facts;
}

// Reports the entry under the name itself, a link as a link.
bool scripted_look(const char* name, file_facts* out)
{
    files.calls.push_back(std::string("look ") + name);
    const auto found = files.names.find(name);
    const bool there = found != files.names.end();
    if (there) {
        *out = facts_of(found->second);
    }
    // The swap comes after the answer was filled in, so the caller leaves with the facts of the
    // old entry while the name already holds the new one.
    if (++files.looks == 1) {
        files.swap_if(moment::after_first_look);
    }
    return there;
}

// Refuses a missing name and a link. With open_follows_links it steps through one link, and a link
// found behind that one is refused too.
std::int32_t scripted_open(const char* name)
{
    files.calls.push_back(std::string("open ") + name);
    auto found = files.names.find(name);
    if (found != files.names.end() && found->second.kind == file_kind_link && files.open_follows_links) {
        found = files.names.find(found->second.target);
    }
    if (found == files.names.end() || found->second.kind == file_kind_link) {
        return -1;
    }
    files.open_files[files.next_file] = found->second;
    return files.next_file++;
}

bool scripted_look_at_open(std::int32_t file, file_facts* out)
{
    files.calls.push_back("look at " + std::to_string(file));
    const auto found = files.open_files.find(file);
    if (found == files.open_files.end()) {
        return false;
    }
    *out = facts_of(found->second);
    return true;
}

std::int64_t scripted_read(std::int32_t file, std::int64_t offset, std::uint8_t* buffer, std::int64_t size_bytes)
{
    files.calls.push_back("read " + std::to_string(file) + " at " + std::to_string(offset));
    const auto found = files.open_files.find(file);
    if (found == files.open_files.end()) {
        return -1;
    }
    const std::string& bytes = found->second.bytes;
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t count = at < bytes.size() ? std::min(bytes.size() - at, static_cast<std::size_t>(size_bytes)) : 0;
    bytes.copy(reinterpret_cast<char*>(buffer), count, at);
    if (++files.reads == 1) {
        files.swap_if(moment::after_first_read);
    }
    return static_cast<std::int64_t>(count);
}

void scripted_close(std::int32_t file)
{
    files.calls.push_back("close " + std::to_string(file));
    files.open_files.erase(file);
}

// Removes the name alone. A handle that is open on the entry stays in open_files until it is
// closed.
bool scripted_delete(const char* name)
{
    files.calls.push_back(std::string("delete ") + name);
    return files.names.erase(name) == 1;
}

// Compares the whole path with the listed directories and joins or resolves nothing, so the
// receiver has to ask for exactly the expected spelling.
bool scripted_is_directory(const char* path)
{
    files.calls.push_back(std::string("is directory ") + path);
    for (const auto& d : files.directories) {
        if (d == path) {
            return true;
        }
    }
    return false;
}

// Reports success and moves nothing, so the test process stays where it is and the log is the
// evidence.
bool scripted_change_directory(const char* path)
{
    files.calls.push_back(std::string("change directory ") + path);
    return true;
}

// Lowest byte first: 512 becomes the bytes 0, 2, 0, 0. The cast to unsigned keeps the shift well
// defined for negative values too.
std::string int32_bytes(std::int32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i)));
    }
    return bytes;
}

// A well-formed hand-over naming directory, with one screen-state record.
std::string handover_naming(const std::string& directory)
{
    // For /srv/sender this makes 8 + 11 bytes up to the end of the directory, 10 for the record
    // with its two-byte payload and 8 for the end tag and end marker, 37 in all.
    return int32_bytes(512) + int32_bytes(static_cast<std::int32_t>(directory.size())) + directory + int32_bytes(256) +
           int32_bytes(2) + "xy" + int32_bytes(511) + int32_bytes(0);
}

scripted_entry regular_file(std::uint64_t inode, const std::string& bytes)
{
    return {file_kind_regular, inode, bytes, ""};
}

class chain_receive_calls_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_platform();
        reset_program_layer();
        files = scripted_file_system{};
        auto& p = platform;
        // The scripted names are Linux paths, whatever system runs the test.
        p.paths = &posix_paths;
        p.look_at_file = scripted_look;
        p.open_file = scripted_open;
        p.look_at_open_file = scripted_look_at_open;
        p.read_file = scripted_read;
        p.close_file = scripted_close;
        p.delete_file = scripted_delete;
        p.is_directory = scripted_is_directory;
        p.change_directory = scripted_change_directory;
        scripted_executable = "/opt/age/bin/age";
        p.executable_path = scripted_executable_path;
        const std::string line = std::string("a ") + trailer;
        startup.command_line = string_new(static_cast<std::int32_t>(line.size()), 0);
        std::memcpy(startup.command_line->data, line.data(), line.size());
    }
    void TearDown() override { reset_platform(); }

    // The calls of one run of the receiver; every open file was closed.
    static std::vector<std::string> receive()
    {
        // The check of the command line holds for each run made through here: the trailer and the
        // space before it go whether the file was taken, refused or left alone.
        chain_receive();
        EXPECT_TRUE(files.open_files.empty()) << "a file was left open";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(startup.command_line->data),
                              static_cast<std::size_t>(startup.command_line->len)),
                  "a");
        return files.calls;
    }
};

// The calls of reading and deleting a regular hand-over file as file 3.
const std::vector<std::string> taken = {
    "look chain123.tmp", "open chain123.tmp",   "look at 3", "read 3 at 0",
    "look chain123.tmp", "delete chain123.tmp", "close 3",
};

// For runs that go on after the file is closed. The directory is asked about only then, so those
// calls come at the end.
std::vector<std::string> taken_then(const std::vector<std::string>& more)
{
    std::vector<std::string> calls = taken;
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

// The working directory is changed only to a path the platform has just
// called a directory, absolute or joined to the executable's directory.
TEST_F(chain_receive_calls_test, a_directory_change_is_asked_only_for_a_directory)
{
    // The directories are those that the scripted platform will confirm, and the calls are the
    // complete expected log, so one call too many fails the case as well.
    struct directory_case {
        const char* what;
        std::string file;
        std::vector<std::string> directories;
        std::vector<std::string> calls;
    };
    // The relative case without a match lists /sender and sender, so a receiver that tried another
    // spelling would find one. The malformed file is cut to 20 bytes, one past the 19 that hold
    // the whole directory, and still its directory is not asked about.
    const directory_case cases[] = {
        {"absolute, a directory",
         handover_naming("/srv/sender"),
         {"/srv/sender"},
         taken_then({"is directory /srv/sender", "change directory /srv/sender"})},
        {"absolute, no directory", handover_naming("/srv/sender"), {"/srv"}, taken_then({"is directory /srv/sender"})},
        {"relative, a directory beside the executable",
         handover_naming("sender"),
         {"/opt/age/bin/sender"},
         taken_then({"is directory /opt/age/bin/sender", "change directory /opt/age/bin/sender"})},
        {"relative, no directory beside the executable",
         handover_naming("sender"),
         {"/sender", "sender"},
         taken_then({"is directory /opt/age/bin/sender"})},
        {"an empty name", handover_naming(""), {""}, taken},
        {"a malformed file", handover_naming("/srv/sender").substr(0, 20), {"/srv/sender"}, taken},
    };
    for (const auto& c : cases) {
        // Called again for each case, because the log, the counters and the command line are left
        // changed by the run before.
        SetUp();
        files.names[file_name] = regular_file(1, c.file);
        files.directories = c.directories;
        EXPECT_EQ(receive(), c.calls) << c.what;
    }
}

// Under Windows' path rules a drive letter or a share makes a name
// absolute; a name from the working drive's root or from a drive's own
// working directory would mean another place in every process, and is
// refused before anything is asked.
TEST_F(chain_receive_calls_test, windows_names_are_absolute_with_a_drive_or_a_share)
{
    struct directory_case {
        const char* what;
        std::string named;
        std::vector<std::string> calls;
    };
    const directory_case cases[] = {
        {"a drive", "D:\\data\\sender",
         taken_then({"is directory D:\\data\\sender", "change directory D:\\data\\sender"})},
        {"a drive with slashes", "D:/data", taken_then({"is directory D:/data", "change directory D:/data"})},
        {"a share", "\\\\server\\share\\sender",
         taken_then({"is directory \\\\server\\share\\sender", "change directory \\\\server\\share\\sender"})},
        {"relative, beside the executable", "sender",
         taken_then({"is directory C:\\games\\age\\sender", "change directory C:\\games\\age\\sender"})},
        {"the working drive's root", "\\sender", taken},
        {"a drive's working directory", "C:sender", taken},
    };
    for (const auto& c : cases) {
        SetUp();
        platform.paths = &windows_paths;
        scripted_executable = "C:\\games\\age\\age.exe";
        files.names[file_name] = regular_file(1, handover_naming(c.named));
        files.directories = {"D:\\data\\sender",       "D:/data",  "\\\\server\\share\\sender",
                             "C:\\games\\age\\sender", "\\sender", "C:sender"};
        EXPECT_EQ(receive(), c.calls) << c.what;
    }
}

bool refused_change_directory(const char* path)
{
    files.calls.push_back(std::string("change directory ") + path);
    return false;
}

// Without the executable's directory (no /proc), or when start-up could not
// go there, the working directory is still the one the program was started
// in: nothing there is looked at, opened, read or deleted, and the trailer
// still goes.
TEST_F(chain_receive_calls_test, outside_the_executables_directory_no_file_is_touched)
{
    struct outside_case {
        const char* what;
        std::int32_t (*executable_path)(char*, std::int32_t);
        bool (*change_directory)(const char*);
        std::vector<std::string> start_up_calls;
    };
    const outside_case cases[] = {
        {"no executable's directory", failing_executable_path, scripted_change_directory, {}},
        {"the change refused", scripted_executable_path, refused_change_directory, {"change directory /opt/age/bin"}},
    };
    for (const auto& c : cases) {
        SetUp();
        platform.executable_path = c.executable_path;
        platform.change_directory = c.change_directory;
        change_to_executable_directory();
        EXPECT_EQ(files.calls, c.start_up_calls) << c.what;
        files.calls.clear();
        files.names[file_name] = regular_file(1, handover_naming("/srv/sender"));
        files.directories = {"/srv/sender"};
        EXPECT_EQ(receive(), std::vector<std::string>{}) << c.what;
    }
}

// The name is looked at first, then opened, read, looked at again and
// deleted; whatever replaces it in between is neither read, followed nor
// deleted.
TEST_F(chain_receive_calls_test, a_file_swapped_under_the_receiver_is_not_followed_read_or_deleted)
{
    // The calls are the whole log of a run, so a read or delete of the swapped entry would show up
    // as an extra line.
    struct swap_case {
        const char* what;
        moment at;
        scripted_entry swapped_in;
        bool open_follows_links;
        std::vector<std::string> calls;
    };
    const scripted_entry link = {file_kind_link, 7, "", "elsewhere"};
    // If the open goes through the link, handle 3 has inode 9 where the first look saw 1, so it is
    // closed unread. After a swap that follows the read, the bytes already came from the right
    // file: the directory is still changed and just the delete is left out.
    const swap_case cases[] = {
        {"a link swapped in between the look and the open",
         moment::after_first_look,
         link,
         false,
         {"look chain123.tmp", "open chain123.tmp"}},
        {"the same, with an open that goes through the link",
         moment::after_first_look,
         link,
         true,
         {"look chain123.tmp", "open chain123.tmp", "look at 3", "close 3"}},
        {"another file swapped in between the look and the open",
         moment::after_first_look,
         regular_file(8, handover_naming("/srv/other")),
         false,
         {"look chain123.tmp", "open chain123.tmp", "look at 3", "close 3"}},
        {"another file swapped in after the read",
         moment::after_first_read,
         regular_file(8, handover_naming("/srv/other")),
         false,
         {"look chain123.tmp", "open chain123.tmp", "look at 3", "read 3 at 0", "look chain123.tmp", "close 3",
          "is directory /srv/sender", "change directory /srv/sender"}},
        {"a link swapped in after the read",
         moment::after_first_read,
         link,
         false,
         {"look chain123.tmp", "open chain123.tmp", "look at 3", "read 3 at 0", "look chain123.tmp", "close 3",
          "is directory /srv/sender", "change directory /srv/sender"}},
    };
    for (const auto& c : cases) {
        SetUp();
        files.names[file_name] = regular_file(1, handover_naming("/srv/sender"));
        files.names["elsewhere"] = regular_file(9, handover_naming("/srv/other"));
        // Both directories exist, so a receiver that took the wrong file would show it by changing
        // to /srv/other.
        files.directories = {"/srv/sender", "/srv/other"};
        files.swap_at = c.at;
        files.swapped_in = c.swapped_in;
        files.open_follows_links = c.open_follows_links;
        EXPECT_EQ(receive(), c.calls) << c.what;
        // The swapped entry lies under the same name, so a delete by name that came without the
        // second look would remove it.
        EXPECT_EQ(files.names.count(file_name), 1U) << c.what << ": what was swapped in is gone";
        EXPECT_EQ(files.names.count("elsewhere"), 1U) << c.what;
    }
}

// Under the name, anything but a regular file is looked at and left: no
// open, no read, no delete, no directory change.
TEST_F(chain_receive_calls_test, only_a_regular_file_is_opened)
{
    const scripted_entry others[] = {
        {file_kind_directory, 2, "", ""},
        {file_kind_link, 3, "", "elsewhere"},
        {file_kind_other, 4, "", ""},
    };
    for (const auto& entry : others) {
        SetUp();
        files.names[file_name] = entry;
        // The link's target is a valid hand-over for an existing directory, so following it would
        // add calls to the log.
        files.names["elsewhere"] = regular_file(9, handover_naming("/srv/sender"));
        files.directories = {"/srv/sender"};
        EXPECT_EQ(receive(), std::vector<std::string>{"look chain123.tmp"}) << "kind " << entry.kind;
    }
}

} // namespace

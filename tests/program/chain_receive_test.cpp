/*
 * Checks how chain_receive() takes over from a sending program: it looks for a trailer at the end
 * of the command line, reads the hand-over file the trailer names, deletes it and enters the
 * directory it holds. The tests build such files byte by byte with the handover builder, run the
 * receiver in a fresh scratch directory, then compare the command line, the working directory and
 * the files left behind. Cases that could block run in a forked child that reports through a pipe.
 * Hand-over files are written under relative names, so the process has to stand in the scratch
 * directory before each write.
 */
#include "program/chain_receive.h"
#include "program/program_reset.h"
#include "runtime/core/startup.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"
#include "tests/support/scripted_executable_path.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// The last 12 of the 32 characters are file_name, so the two constants have to change together:
// tests write the file under one and announce it with the other.
constexpr const char* trailer = "(unique-tag:=/@*$+-)chain123.tmp";
constexpr const char* file_name = "chain123.tmp";

// A receiver that blocks is given this long before its child is killed and
// the test fails; a working one reports at once.
constexpr int child_safety_timeout_ms = 10000;

std::string current_directory()
{
    char buffer[4096];
    // A failed getcwd gives an empty string, which matches none of the directories the tests
    // expect.
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string text_of(const rt_string* s)
{
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<std::size_t>(s->len));
}

// A hand-over file built field by field.
struct handover {
    std::vector<std::uint8_t> bytes;

    handover& int32(std::int32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            // Low byte first: 512 is stored as 00 02 00 00. The value becomes unsigned before the
            // shift, so -1 gives four FF bytes without shifting a negative number.
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
        }
        return *this;
    }
    handover& text(const std::string& s)
    {
        // No length goes in front, so a caller that wants counted text writes the count first.
        // Zero bytes inside s are kept.
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    handover& record(std::int32_t tag, const std::string& payload)
    {
        // A tag of 256 with the payload "abcd" adds 12 bytes: the tag, the length 4 and the text.
        // An empty payload leaves just the 8 bytes of tag and length.
        return int32(tag).int32(static_cast<std::int32_t>(payload.size())).text(payload);
    }
    handover& cut(std::size_t size)
    {
        // Callers pass sizes below the current one; a larger size would pad with zero bytes
        // instead of truncating.
        bytes.resize(size);
        return *this;
    }
    // The format marker and the directory.
    static handover naming(const std::string& directory)
    {
        return handover().int32(512).int32(static_cast<std::int32_t>(directory.size())).text(directory);
    }
};

handover well_formed(const std::string& directory)
{
    // Two of the seven record kinds follow the directory, then 511 as the end tag and 0 as the end
    // marker. For a directory of n characters the file has 36 + n bytes: 8 for marker and length,
    // 12 and 8 for the records, 8 for the end.
    return handover::naming(directory).record(256, "abcd").record(262, "").int32(511).int32(0);
}

// Every entry under root with its kind, inode, size and link target, so a
// run that deleted, replaced or created anything shows up.
std::vector<std::string> tree_listing(const std::string& root)
{
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat info {};
        std::string line = entry.path().string();
        // lstat describes a link itself rather than what it points to, so a link replaced by its
        // target would show.
        if (lstat(line.c_str(), &info) == 0) {
            line += " mode " + std::to_string(info.st_mode) + " inode " + std::to_string(info.st_ino) + " size " +
                    std::to_string(info.st_size);
        }
        if (entry.is_symlink()) {
            line += " -> " + std::filesystem::read_symlink(entry.path()).string();
        }
        lines.push_back(line);
    }
    // Directory iteration has no fixed order; sorting lets two listings be compared with ==.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What a receiver run in a child process reported.
struct child_outcome {
    bool finished = false; // reported before the safety timeout
    std::string report;    // bytes read, command line and working directory, one a line
};

// Has to run in the child: the parent's copies of these globals and its working directory do not
// change when the child's do.
std::string child_report()
{
    return std::to_string(chain_receiver.file_bytes_read) + "\n" + text_of(startup.command_line) + "\n" +
           current_directory();
}

std::int64_t now_ms()
{
    timespec t{};
    // The monotonic clock does not jump when the system time is set, so the deadline stays true.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Runs chain_receive() in a forked child, so a receiver that blocks fails
// the test instead of hanging the run. The wait ends when the child closes
// its end of the pipe; the timeout is only a safety net.
child_outcome receive_in_child()
{
    child_outcome out;
    int fds[2];
    // Without a pipe or a child the outcome stays unfinished, which the caller reports as a
    // failure.
    if (pipe(fds) != 0) {
        return out;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return out;
    }
    // The child starts with a copy of the command line and in the same working directory, so the
    // parent needs to pass it nothing.
    if (child == 0) {
        close(fds[0]);
        chain_receive();
        const std::string report = child_report();
        std::size_t done = 0;
        while (done < report.size()) {
            // A write to a pipe may take only part of the data, so the loop goes on from what was
            // accepted.
            const ssize_t n = write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // _exit skips the exit handlers and buffered output inherited from the parent, and keeps
        // the child from returning into the test runner.
        _exit(0);
    }
    // The parent must give up its own write end; while it stays open, read() never reports end of
    // file after the child is gone.
    close(fds[1]);
    const std::int64_t deadline = now_ms() + child_safety_timeout_ms;
    for (;;) {
        // Recomputed on each pass, so the limit covers the whole wait and not each poll. If 4000
        // ms are used up, the next poll gets at most 6000.
        const std::int64_t left = deadline - now_ms();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)) {
            break;
        }
        char buffer[4096];
        // A closed pipe may show as POLLHUP without POLLIN, and read() is what turns that into the
        // 0 that ends the loop. After an interrupted or expired poll revents is 0, n becomes -1
        // and the deadline is looked at again.
        const ssize_t n = (p.revents & (POLLIN | POLLHUP)) != 0 ? read(fds[0], buffer, sizeof buffer) : -1;
        // End of file means the child's end is closed, by _exit or by a crash. A crash leaves the
        // report short, so callers compare the report as well as this flag.
        if (n == 0) {
            out.finished = true;
            break;
        }
        if (n > 0) {
            out.report.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fds[0]);
    // The kill has to come before waitpid, which would otherwise wait forever for a blocked child.
    // waitpid runs in both cases so that no zombie is left.
    if (!out.finished) {
        kill(child, SIGKILL);
    }
    waitpid(child, nullptr, 0);
    return out;
}

class chain_receive_test : public ::testing::Test {
  protected:
    std::string start_directory;
    std::string work;   // where the program starts and the file lies
    std::string target; // the sender's working directory

    void SetUp() override
    {
        reset_platform();
        reset_program_layer();
        // Taken before the chdir below, since TearDown returns here.
        start_directory = current_directory();
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/age-chain-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
        target = work + "/sender";
        ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
        ASSERT_EQ(chdir(work.c_str()), 0);
    }
    void TearDown() override
    {
        reset_platform();
        // The process leaves the scratch directory before it is removed, and the next test starts
        // from the original directory again.
        ASSERT_EQ(chdir(start_directory.c_str()), 0);
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    }

    static void set_command_line(const std::string& text)
    {
        // The new string gets exactly the text's length, so an empty text gives a command line of
        // length 0.
        startup.command_line = string_new(static_cast<std::int32_t>(text.size()), 0);
        std::memcpy(startup.command_line->data, text.data(), text.size());
    }
    static void write_file(const handover& h, const char* name = file_name)
    {
        std::FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so fwrite is skipped; fopen has already
        // created the file with zero bytes.
        if (!h.bytes.empty()) {
            std::fwrite(h.bytes.data(), 1, h.bytes.size(), f);
        }
        std::fclose(f);
    }
    // A relative name is looked up in the current directory, which the receiver may have changed.
    // Tests go back to the scratch directory first or pass an absolute path.
    static bool file_exists(const char* name = file_name) { return access(name, F_OK) == 0; }
    // After a run over a regular hand-over file: it is gone, the trailer
    // left the command line, and the working directory is expected.
    void expect_taken(const std::string& expected_directory, const std::string& what)
    {
        EXPECT_EQ(current_directory(), expected_directory) << what;
        // Callers set the line to "a ", then the trailer; the space in front of the trailer goes
        // with it.
        EXPECT_EQ(text_of(startup.command_line), "a") << what;
        EXPECT_FALSE(file_exists((work + "/" + file_name).c_str())) << what;
    }
};

TEST_F(chain_receive_test, nothing_without_arguments)
{
    set_command_line("");
    chain_receive();
    EXPECT_EQ(startup.command_line->len, 0);
    EXPECT_EQ(current_directory(), work);
}

TEST_F(chain_receive_test, command_lines_that_carry_no_trailer_are_left_alone)
{
    write_file(well_formed(target));
    // A well-formed file is waiting, so a line wrongly accepted would delete it and change the
    // directory. The last line has the full 32 characters, the marker and the ending, and differs
    // only in the slashes inside the name.
    const std::string lines[] = {
        "x y z",
        std::string(trailer).substr(1),           // 31 characters
        "(unique-tag:=/@*$+-)chain123.tmq",       // not .tmp
        "(unique-tag:=/@*$+_)chain123.tmp",       // marker differs
        "(unique-tag:=/@*$+-)chains23.tmp extra", // trailer not at the end
        "(unique-tag:=/@*$+-)chain/x/.tmp",       // names another directory
    };
    for (const auto& line : lines) {
        set_command_line(line);
        chain_receive();
        EXPECT_EQ(text_of(startup.command_line), line);
        EXPECT_EQ(current_directory(), work) << line;
        EXPECT_TRUE(file_exists()) << line;
    }
}

TEST_F(chain_receive_test, valid_hand_over_changes_directory_deletes_file_drops_trailer)
{
    write_file(well_formed(target));
    set_command_line(std::string("x y ") + trailer);
    chain_receive();
    EXPECT_EQ(current_directory(), target);
    EXPECT_EQ(text_of(startup.command_line), "x y");
    // The receiver moved to the target, and file_exists() looks for a relative name.
    ASSERT_EQ(chdir(work.c_str()), 0);
    EXPECT_FALSE(file_exists());
}

TEST_F(chain_receive_test, trailer_alone_leaves_an_empty_command_line)
{
    write_file(well_formed(target));
    set_command_line(trailer);
    chain_receive();
    EXPECT_EQ(startup.command_line->len, 0);
    EXPECT_EQ(current_directory(), target);
}

TEST_F(chain_receive_test, malformed_files_are_deleted_and_ignored)
{
    // 4 bytes of marker and 4 of length precede the directory: with its 28 characters here, it
    // ends at byte 36.
    const std::size_t directory_end = 8 + target.size();
    // Each of the seven tags once and no end tag, so a case can append an eighth record. The cases
    // below copy it before appending, because record() changes the object it is called on.
    const handover all_seven = handover::naming(target)
                                   .record(256, "")
                                   .record(257, "")
                                   .record(258, "")
                                   .record(259, "")
                                   .record(260, "")
                                   .record(261, "")
                                   .record(262, "");
    struct malformed {
        const char* what;
        handover file;
    };
    // The damage moves through the file from front to back. A record length of -8, added to the
    // position as it stands, would lead from the end of the length back to the record's own tag
    // and repeat it forever. The 1000-byte record has only 2 bytes behind it.
    const malformed cases[] = {
        {"negative directory length", handover().int32(512).int32(-1).text(target).int32(511).int32(0)},
        {"directory length past 4095",
         handover().int32(512).int32(4096).text(std::string(4096, 'a')).int32(511).int32(0)},
        {"empty file", handover()},
        {"cut inside the marker", well_formed(target).cut(2)},
        {"cut inside the directory", well_formed(target).cut(directory_end - 1)},
        {"no screen-state section", well_formed(target).cut(directory_end)},
        {"record longer than the file", handover::naming(target).int32(256).int32(1000).text("ab")},
        {"negative record length", handover::naming(target).int32(256).int32(-8).int32(511).int32(0)},
        {"unknown tag", handover::naming(target).int32(300).int32(0).int32(511).int32(0)},
        {"tag below the first", handover::naming(target).int32(255).int32(0).int32(511).int32(0)},
        {"no end tag", handover::naming(target).record(257, "xy")},
        {"no end marker", well_formed(target).cut(well_formed(target).bytes.size() - 2)},
        {"repeated tag", handover::naming(target).record(256, "").record(257, "x").record(256, "").int32(511).int32(0)},
        {"record past the seventh", handover(all_seven).record(262, "").int32(511).int32(0)},
        {"record past the seventh, first tag again", handover(all_seven).record(256, "").int32(511).int32(0)},
    };
    for (const auto& c : cases) {
        write_file(c.file);
        set_command_line(std::string("a ") + trailer);
        chain_receive();
        // Most of these files name the existing target, yet work is expected: the directory may be
        // entered only once the file has been accepted to its end marker.
        expect_taken(work, c.what);
    }
}

TEST_F(chain_receive_test, missing_file_still_drops_the_trailer)
{
    set_command_line(std::string("a ") + trailer);
    chain_receive();
    EXPECT_EQ(text_of(startup.command_line), "a");
    EXPECT_EQ(current_directory(), work);
}

// Whatever lies under the hand-over name that is not a regular file is not
// opened for reading, not deleted and not followed; the trailer still goes.
TEST_F(chain_receive_test, only_a_regular_file_is_read_or_deleted)
{
    const std::string elsewhere = work + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // This file would be accepted if the receiver followed the link to it, so only the link can be
    // the reason for refusing it.
    write_file(well_formed(target), (elsewhere + "/handover").c_str());
    struct special {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so both directories come
        // in as arguments. False means the entry could not be made, and the test stops.
        bool (*make)(const std::string& elsewhere, const std::string& target);
    };
    // Opening a FIFO for reading waits for a writer, and /dev/zero never reaches an end; these are
    // why the receiver runs in a child here.
    const special cases[] = {
        {"FIFO", [](const std::string&, const std::string&) { return mkfifo(file_name, 0600) == 0; }},
        {"empty directory", [](const std::string&, const std::string&) { return mkdir(file_name, 0700) == 0; }},
        {"directory holding a hand-over",
         [](const std::string&, const std::string& t) {
             if (mkdir(file_name, 0700) != 0) {
                 return false;
             }
             const handover h = well_formed(t);
             std::FILE* f = std::fopen((std::string(file_name) + "/" + file_name).c_str(), "wb");
             const bool written = f != nullptr && std::fwrite(h.bytes.data(), 1, h.bytes.size(), f) == h.bytes.size();
             // fclose comes before the test of written, so the file is closed even after a short
             // write.
             return f != nullptr && std::fclose(f) == 0 && written;
         }},
        {"link to a well-formed file elsewhere",
         [](const std::string& e, const std::string&) { return symlink((e + "/handover").c_str(), file_name) == 0; }},
        {"link to a directory",
         [](const std::string&, const std::string& t) { return symlink(t.c_str(), file_name) == 0; }},
        {"device through a link",
         [](const std::string&, const std::string&) { return symlink("/dev/zero", file_name) == 0; }},
        {"dangling link",
         [](const std::string& e, const std::string&) { return symlink((e + "/none").c_str(), file_name) == 0; }},
        {"socket",
         [](const std::string&, const std::string&) {
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, file_name);
             const bool bound = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             if (s >= 0) {
                 // Closing the socket leaves its name in the directory, and that name is what the
                 // receiver meets.
                 close(s);
             }
             return bound;
         }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.make(elsewhere, target)) << c.what;
        // Listed after the entry is made, so the comparison shows only what the receiver did.
        const std::vector<std::string> before = tree_listing(work);
        set_command_line(std::string("a ") + trailer);
        const child_outcome run = receive_in_child();
        EXPECT_TRUE(run.finished) << c.what << ": the receiver blocked";
        // Zero bytes read, the trailer gone and the directory unchanged.
        EXPECT_EQ(run.report, "0\na\n" + work) << c.what;
        EXPECT_EQ(tree_listing(work), before) << c.what;
        // remove_all takes away a link and not its target, so the file under elsewhere survives
        // for later cases, while a directory goes with its contents.
        std::filesystem::remove_all(work + "/" + file_name);
    }
}

// Screen-state work is bounded by the seven tags, not by the file: a second
// record of the same tag ends the reading within the first buffer.
TEST_F(chain_receive_test, thirty_two_million_empty_records_are_refused_from_a_short_prefix)
{
    // 2^25 records of 8 bytes make 256 MiB. They are written as 512 chunks of 2^16 records, 512
    // KiB each, so the file is never held in memory whole.
    constexpr std::int64_t record_count = std::int64_t{1} << 25;
    constexpr std::int64_t records_a_chunk = std::int64_t{1} << 16;
    handover chunk;
    for (std::int64_t i = 0; i < records_a_chunk; ++i) {
        chunk.record(256, "");
    }
    const handover head = handover::naming(target);
    const handover tail = handover().int32(511).int32(0);
    std::FILE* f = std::fopen(file_name, "wb");
    ASSERT_NE(f, nullptr);
    bool written = std::fwrite(head.bytes.data(), 1, head.bytes.size(), f) == head.bytes.size();
    for (std::int64_t i = 0; written && i < record_count / records_a_chunk; ++i) {
        written = std::fwrite(chunk.bytes.data(), 1, chunk.bytes.size(), f) == chunk.bytes.size();
    }
    written = written && std::fwrite(tail.bytes.data(), 1, tail.bytes.size(), f) == tail.bytes.size();
    // fclose writes out what is still buffered, so a full disk may show only here.
    ASSERT_EQ(std::fclose(f), 0);
    ASSERT_TRUE(written);

    set_command_line(std::string("a ") + trailer);
    chain_receive();
    expect_taken(work, "32 million records");
    // More than zero proves that the file was opened; at most one buffer proves that the reading
    // stopped at the second record instead of running through the rest.
    EXPECT_GT(chain_receiver.file_bytes_read, 0);
    EXPECT_LE(chain_receiver.file_bytes_read, chain_read_buffer_bytes);
}

TEST_F(chain_receive_test, each_tag_once_in_any_order_is_read_and_payloads_are_skipped)
{
    // Three buffers long, so a payload cannot end in the buffer where it began.
    const std::string large(3 * static_cast<std::size_t>(chain_read_buffer_bytes), 'p');
    const handover file = handover::naming(target)
                              .record(262, "a")
                              .record(256, "")
                              .record(259, large)
                              .record(257, "bcd")
                              .record(261, "")
                              .record(258, large)
                              .record(260, "e")
                              .int32(511)
                              .int32(0);
    write_file(file);
    set_command_line(std::string("a ") + trailer);
    chain_receive();
    expect_taken(target, "each tag once");
    // Fewer bytes read than the file holds means that payload was stepped over.
    EXPECT_LT(chain_receiver.file_bytes_read, static_cast<std::int64_t>(file.bytes.size()));
}

// The directory of a hand-over is taken only when it is an existing
// directory; a relative name is joined to the executable's directory.
TEST_F(chain_receive_test, the_named_directory_must_exist)
{
    const std::string executable_directory = work + "/bin";
    const std::string beside_executable = executable_directory + "/sender";
    ASSERT_EQ(mkdir(executable_directory.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(beside_executable.c_str(), 0700), 0);
    // An empty regular file in the scratch directory, for the case that names something other than
    // a directory.
    write_file(handover(), "plain");
    ASSERT_EQ(symlink(target.c_str(), "to-sender"), 0);
    // Only the bin directory exists; no file named age is created in it.
    scripted_executable = executable_directory + "/age";
    struct directory_case {
        const char* what;
        std::string named;
        std::int32_t (*executable_path)(char*, std::int32_t);
        std::string expected;
    };
    // From bin, "../sender" leads to the target. The link case expects the target too, because
    // getcwd returns the resolved path. The explicit length 5 keeps the leading zero byte, which
    // ends the name before its first character.
    const directory_case cases[] = {
        {"absolute, existing", target, scripted_executable_path, target},
        {"absolute, missing", work + "/missing", scripted_executable_path, work},
        {"absolute, a regular file", work + "/plain", scripted_executable_path, work},
        {"absolute, a link to a directory", work + "/to-sender", scripted_executable_path, target},
        {"relative, beside the executable", "sender", scripted_executable_path, beside_executable},
        {"relative, up from the executable", "../sender", scripted_executable_path, target},
        {"relative, missing beside the executable", "plain", scripted_executable_path, work},
        {"empty", "", scripted_executable_path, work},
        {"cut at a zero byte", std::string("\0/tmp", 5), scripted_executable_path, work},
    };
    for (const auto& c : cases) {
        // The case before may have ended in another directory, and write_file() uses a relative
        // name.
        ASSERT_EQ(chdir(work.c_str()), 0);
        platform.executable_path = c.executable_path;
        write_file(well_formed(c.named));
        set_command_line(std::string("a ") + trailer);
        chain_receive();
        expect_taken(c.expected, c.what);
    }
}

// Without the executable's directory (no /proc) the working directory is
// still the one the program was started in: a well-formed file there under
// the trailer's name is not the hand-over and stays, unread.
TEST_F(chain_receive_test, without_the_executables_directory_the_file_stays)
{
    platform.executable_path = failing_executable_path;
    write_file(well_formed(target));
    // The listing includes the file's inode and size, so a file deleted and written anew would be
    // noticed as well.
    const std::vector<std::string> before = tree_listing(work);
    set_command_line(std::string("a ") + trailer);
    chain_receive();
    EXPECT_EQ(text_of(startup.command_line), "a");
    EXPECT_EQ(current_directory(), work);
    EXPECT_EQ(tree_listing(work), before);
    EXPECT_EQ(chain_receiver.file_bytes_read, 0);
}

} // namespace

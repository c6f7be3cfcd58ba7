// The platform's file calls on a real file system: what a name is without
// following a link, opens that never follow a link or block, reads at an
// offset, deletes of the name itself.
#include "runtime/platform/platform.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Builds a new directory for each test with two regular files, a directory, a FIFO and links to a
// file, to a directory and to nothing. The name none is not created, so it stands for a missing
// entry. Paths are absolute, and TearDown removes the whole tree.
class platform_files : public ::testing::Test {
  protected:
    std::string root;

    void SetUp() override
    {
        reset_platform();
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/age-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The size and offset checks below count on these ten bytes: offset 6 leaves four of them
        // and offset 10 is exactly the end.
        write("plain", "0123456789");
        write("other", "abc");
        ASSERT_EQ(mkdir(at("directory").c_str(), 0700), 0);
        ASSERT_EQ(symlink(at("plain").c_str(), at("to-plain").c_str()), 0);
        ASSERT_EQ(symlink(at("directory").c_str(), at("to-directory").c_str()), 0);
        ASSERT_EQ(symlink(at("none").c_str(), at("dangling").c_str()), 0);
        ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failure instead of throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string at(const std::string& name) const { return root + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes are in the file before the next step.
        std::ofstream(at(name), std::ios::binary) << bytes;
    }
    // For names that must exist. A test that expects a look to fail calls the platform itself and
    // checks for false.
    static file_facts look(const std::string& path)
    {
        file_facts facts;
        EXPECT_TRUE(platform.look_at_file(path.c_str(), &facts)) << path;
        return facts;
    }
};

TEST_F(platform_files, a_look_tells_what_the_name_itself_is)
{
    struct look_case {
        const char* name;
        std::int32_t kind;
    };
    // clang-format off
    const look_case cases[] = {
        {"plain", file_kind_regular},
        {"directory", file_kind_directory},
        {"to-plain", file_kind_link},
        {"to-directory", file_kind_link},
        {"dangling", file_kind_link},
        {"fifo", file_kind_other},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A link is reported as a link whatever it points to, so the dangling one can be looked at
        // like the others.
        EXPECT_EQ(look(at(c.name)).kind, c.kind) << c.name;
    }
    EXPECT_EQ(look(at("plain")).size_bytes, 10);
    file_facts facts;
    EXPECT_FALSE(platform.look_at_file(at("none").c_str(), &facts));
}

TEST_F(platform_files, two_looks_at_one_file_agree_and_at_two_files_differ)
{
    const file_facts first = look(at("plain"));
    const file_facts again = look(at("plain"));
    const file_facts other = look(at("other"));
    EXPECT_EQ(first.device, again.device);
    EXPECT_EQ(first.inode, again.inode);
    // Both files lie in one directory on one file system, so their inodes alone must tell them
    // apart.
    EXPECT_NE(first.inode, other.inode);
    const std::int32_t file = platform.open_file(at("plain").c_str());
    ASSERT_GE(file, 0);
    file_facts opened;
    // A look through the open handle must give the same device and inode as the look by name, so
    // that a caller can tell whether it opened the file it looked at.
    ASSERT_TRUE(platform.look_at_open_file(file, &opened));
    EXPECT_EQ(opened.kind, file_kind_regular);
    EXPECT_EQ(opened.device, first.device);
    EXPECT_EQ(opened.inode, first.inode);
    EXPECT_EQ(opened.size_bytes, 10);
    platform.close_file(file);
    // Nothing is opened between the close and this look, so the number cannot have been given to
    // another file.
    EXPECT_FALSE(platform.look_at_open_file(file, &opened)) << "a closed file is still open";
}

TEST_F(platform_files, an_open_never_goes_through_a_link)
{
    for (const char* name : {"to-plain", "to-directory", "dangling", "none"}) {
        const std::int32_t file = platform.open_file(at(name).c_str());
        EXPECT_LT(file, 0) << name;
        if (file >= 0) {
            platform.close_file(file);
        }
    }
}

// A FIFO with no writer: an open that waited for one would block for good,
// so the test opens the writing end itself when the open has not returned
// by its deadline.
TEST_F(platform_files, an_open_of_a_fifo_does_not_wait_for_a_writer)
{
    std::atomic<bool> returned{false};
    std::atomic<std::int32_t> file{-1};
    const std::string fifo = at("fifo");
    std::thread opening([&] {
        file.store(platform.open_file(fifo.c_str()));
        returned.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!returned.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    // Read once, so that the branch below and the final check agree even if the open returns just
    // after the deadline.
    const bool in_time = returned.load();
    if (!in_time) {
        // Opening the writing end releases the blocked open, and the thread can then be joined.
        // Without this the join would hang as well.
        const int writer = open(fifo.c_str(), O_WRONLY);
        opening.join();
        close(writer);
    } else {
        opening.join();
    }
    EXPECT_TRUE(in_time) << "the open waited for a writer";
    // Either a handle or a refusal is accepted here, since the test is about not waiting. A handle
    // still has to be closed.
    if (file.load() >= 0) {
        platform.close_file(file.load());
    }
}

TEST_F(platform_files, a_read_takes_the_bytes_at_its_offset_and_tells_the_end)
{
    const std::int32_t file = platform.open_file(at("plain").c_str());
    ASSERT_GE(file, 0);
    // Asking for 10 bytes at offset 6 of the ten-byte file gives the 4 that are left. At the end,
    // offset 10, and past it, offset 40, the answer is 0 bytes and not an error.
    struct read_case {
        std::int64_t offset;
        std::int64_t size;
        std::string bytes;
    };
    // clang-format off
    const read_case cases[] = {
        {0, 4, "0123"},
        {6, 10, "6789"},
        {3, 0, ""},
        {10, 4, ""},
        {40, 4, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string buffer(16, '\0');
        const std::int64_t got =
            platform.read_file(file, c.offset, reinterpret_cast<std::uint8_t*>(buffer.data()), c.size);
        // Stops the test on a negative count, which would turn into a huge length in the cast
        // below.
        ASSERT_GE(got, 0) << "at " << c.offset;
        EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(got)), c.bytes) << "at " << c.offset;
    }
    platform.close_file(file);
    std::uint8_t byte = 0;
    EXPECT_EQ(platform.read_file(file, 0, &byte, 1), -1) << "a closed file was read";
}

TEST_F(platform_files, a_delete_removes_the_name_and_not_what_a_link_points_to)
{
    // The link goes first while its target still exists, so the look at plain afterwards shows
    // that the delete did not go through it.
    EXPECT_TRUE(platform.delete_file(at("to-plain").c_str()));
    file_facts facts;
    EXPECT_FALSE(platform.look_at_file(at("to-plain").c_str(), &facts));
    EXPECT_EQ(look(at("plain")).kind, file_kind_regular);
    EXPECT_TRUE(platform.delete_file(at("plain").c_str()));
    EXPECT_FALSE(platform.look_at_file(at("plain").c_str(), &facts));
    EXPECT_FALSE(platform.delete_file(at("none").c_str()));
}

TEST_F(platform_files, a_directory_is_one_through_links_too)
{
    // Unlike a look, this question follows links: to-directory counts as a directory, while a
    // dangling link and a missing name are plainly false.
    struct directory_case {
        const char* name;
        bool directory;
    };
    // clang-format off
    const directory_case cases[] = {
        {"directory", true},
        {"to-directory", true},
        {"plain", false},
        {"to-plain", false},
        {"dangling", false},
        {"fifo", false},
        {"none", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(platform.is_directory(at(c.name).c_str()), c.directory) << c.name;
    }
}

} // namespace

#include "program/chain_receive.h"
#include "runtime/core/startup.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* trailer = "(unique-tag:=/@*$+-)chain123.tmp";
constexpr const char* file_name = "chain123.tmp";

std::string current_directory()
{
    char buffer[4096];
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
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
        }
        return *this;
    }
    handover& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    handover& record(std::int32_t tag, const std::string& payload)
    {
        return int32(tag).int32(static_cast<std::int32_t>(payload.size())).text(payload);
    }
    handover& cut(std::size_t size)
    {
        bytes.resize(size);
        return *this;
    }
};

handover well_formed(const std::string& directory)
{
    handover h;
    h.int32(512).int32(static_cast<std::int32_t>(directory.size())).text(directory);
    h.record(256, "abcd").record(262, "").int32(511);
    h.int32(0);
    return h;
}

class ChainReceive : public ::testing::Test {
  protected:
    std::string start_directory;
    std::string work;   // where the program starts and the file lies
    std::string target; // the sender's working directory

    void SetUp() override
    {
        reset_platform();
        reset_startup();
        reset_strings();
        start_directory = current_directory();
        char pattern[] = "/tmp/age-chain-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
        target = work + "/sender";
        ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
        ASSERT_EQ(chdir(work.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(start_directory.c_str()), 0);
        std::remove((work + "/" + file_name).c_str());
        rmdir(target.c_str());
        rmdir(work.c_str());
    }

    static void set_command_line(const std::string& text)
    {
        startup.command_line = string_new(static_cast<std::int32_t>(text.size()), 0);
        std::memcpy(startup.command_line->data, text.data(), text.size());
    }
    static void write_file(const handover& h, const char* name = file_name)
    {
        std::FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        if (!h.bytes.empty()) {
            std::fwrite(h.bytes.data(), 1, h.bytes.size(), f);
        }
        std::fclose(f);
    }
    static bool file_exists(const char* name = file_name) { return access(name, F_OK) == 0; }
};

TEST_F(ChainReceive, NothingWithoutArguments)
{
    set_command_line("");
    chain_receive();
    EXPECT_EQ(startup.command_line->len, 0);
    EXPECT_EQ(current_directory(), work);
}

TEST_F(ChainReceive, CommandLinesThatCarryNoTrailerAreLeftAlone)
{
    write_file(well_formed(target));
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

TEST_F(ChainReceive, ValidHandOverChangesDirectoryDeletesFileDropsTrailer)
{
    write_file(well_formed(target));
    set_command_line(std::string("x y ") + trailer);
    chain_receive();
    EXPECT_EQ(current_directory(), target);
    EXPECT_EQ(text_of(startup.command_line), "x y");
    ASSERT_EQ(chdir(work.c_str()), 0);
    EXPECT_FALSE(file_exists());
}

TEST_F(ChainReceive, TrailerAloneLeavesAnEmptyCommandLine)
{
    write_file(well_formed(target));
    set_command_line(trailer);
    chain_receive();
    EXPECT_EQ(startup.command_line->len, 0);
    EXPECT_EQ(current_directory(), target);
}

TEST_F(ChainReceive, MalformedFilesAreDeletedAndIgnored)
{
    const std::size_t directory_end = 8 + target.size();
    struct malformed {
        const char* what;
        handover file;
    };
    const malformed cases[] = {
        {"negative directory length", handover().int32(512).int32(-1).text(target).int32(511).int32(0)},
        {"directory length past 4095",
         handover().int32(512).int32(4096).text(std::string(4096, 'a')).int32(511).int32(0)},
        {"empty file", handover()},
        {"cut inside the marker", well_formed(target).cut(2)},
        {"cut inside the directory", well_formed(target).cut(directory_end - 1)},
        {"no screen-state section", well_formed(target).cut(directory_end)},
        {"record longer than the file", handover()
                                            .int32(512)
                                            .int32(static_cast<std::int32_t>(target.size()))
                                            .text(target)
                                            .int32(256)
                                            .int32(1000)
                                            .text("ab")},
        {"unknown tag", handover()
                            .int32(512)
                            .int32(static_cast<std::int32_t>(target.size()))
                            .text(target)
                            .int32(300)
                            .int32(0)
                            .int32(511)
                            .int32(0)},
        {"no end tag",
         handover().int32(512).int32(static_cast<std::int32_t>(target.size())).text(target).record(257, "xy")},
        {"no end marker", well_formed(target).cut(well_formed(target).bytes.size() - 2)},
    };
    for (const auto& c : cases) {
        write_file(c.file);
        set_command_line(std::string("a ") + trailer);
        chain_receive();
        EXPECT_EQ(current_directory(), work) << c.what;
        EXPECT_FALSE(file_exists()) << c.what;
        EXPECT_EQ(text_of(startup.command_line), "a") << c.what;
    }
}

TEST_F(ChainReceive, MissingFileStillDropsTheTrailer)
{
    set_command_line(std::string("a ") + trailer);
    chain_receive();
    EXPECT_EQ(text_of(startup.command_line), "a");
    EXPECT_EQ(current_directory(), work);
}

} // namespace

// The numbers a batch reads: a line is what lies between two newlines,
// whatever bytes it holds; a line past the limit is given at once and read
// past; a reader waiting for its stream can always be stopped; and what no
// one could type into the number box is refused before the window's rule.

#include "batch/number_check.h"
#include "batch/number_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using batch::GivenNumber;
using batch::NumberSource;

namespace {

// A file in memory holding bytes, its offset at the start.
int MemoryFile(const std::string& bytes) {
    const int fd = memfd_create("numbers", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Every number the source gives, "+" marking one too long.
std::vector<std::string> All(NumberSource& source) {
    std::vector<std::string> out;
    while (std::optional<GivenNumber> n = source.Next()) out.push_back((n->tooLong ? "+" : "") + n->given);
    return out;
}

}  // namespace

TEST(NumberSource, LinesAreWhatLiesBetweenNewlines) {
    const std::string longLine(3000, '1');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"nul inside", std::string("12345\0junk\n99999\n", 17), {std::string("12345\0junk", 10), "99999"}},
        {"only nuls", std::string("\0\0\n10001\n", 9), {std::string("\0\0", 2), "10001"}},
        {"trimmed, crlf", " \t10001 \r\n10002\r\n", {"10001", "10002"}},
        {"blank and comment", "\n   \n# 10001\n  #x\n10002", {"10002"}},
        {"last line without newline", "10001\n10002", {"10001", "10002"}},
        {"exactly the limit", std::string(1024, '2') + "\n", {std::string(1024, '2')}},
        {"past the limit, then on", longLine + "\n10003\n", {"+" + std::string(1024, '1'), "10003"}},
        {"past the limit at the end", longLine, {"+" + std::string(1024, '1')}},
        {"long line over reads", std::string(200 * 1024, 'x') + "\n10004\n", {"+" + std::string(1024, 'x'), "10004"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = MemoryFile(c.bytes);
        NumberSource source(fd);
        EXPECT_EQ(All(source), c.want);
        EXPECT_EQ(source.Error(), 0);
        close(fd);
    }
    NumberSource arguments(std::vector<std::string>{"10001", "", " 10002"});
    EXPECT_EQ(All(arguments), (std::vector<std::string>{"10001", "", " 10002"})) << "arguments as given";
}

// A reader that waits for a pipe nobody writes, or that reads an endless
// line, ends at once when stopped; a stream that fails says so.
TEST(NumberSource, StopEndsAReaderThatWaitsOrReads) {
    int silent[2];
    ASSERT_EQ(pipe(silent), 0);
    const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    for (const int fd : {silent[0], zero}) {
        SCOPED_TRACE(fd == zero ? "/dev/zero" : "a silent pipe");
        NumberSource source(fd);
        std::future<std::vector<std::string>> read = std::async(std::launch::async, [&] { return All(source); });
        EXPECT_EQ(read.wait_for(300ms), std::future_status::timeout);
        source.Stop();
        ASSERT_EQ(read.wait_for(2s), std::future_status::ready);
        const std::vector<std::string> got = read.get();
        if (fd == zero) {
            ASSERT_EQ(got.size(), 1u) << "one endless line, refused once";
            EXPECT_EQ(got[0], "+" + std::string(1024, '\0'));
        } else {
            EXPECT_TRUE(got.empty());
        }
        EXPECT_FALSE(source.Next()) << "stopped stays stopped";
    }
    close(silent[0]);
    close(silent[1]);
    close(zero);

    const int folder = open("/", O_RDONLY | O_CLOEXEC);
    NumberSource fromFolder(folder);
    EXPECT_FALSE(fromFolder.Next());
    EXPECT_EQ(fromFolder.Error(), EISDIR);
    close(folder);
}

TEST(CheckNumber, BytesNoOneCanTypeAreRefusedFirst) {
    struct Case {
        const char* name;
        GivenNumber given;
        const char* refused;  // "" for a number looked up
        const char* typed;    // its GBK text then
    };
    const Case cases[] = {
        {"number", {"12345", false}, "", "12345"},
        {"the window's rule: digits first", {"12345abc", false}, "", "12345abc"},
        {"too small", {"9999", false}, "the smallest is 10000", ""},
        {"empty", {"", false}, "it is empty", ""},
        {"spaces alone", {"   ", false}, "it is empty", ""},
        {"letters: no number at all", {"abc", false}, "it is no number", ""},
        {"a sign without digits", {"-x1", false}, "it is no number", ""},
        {"full-width digits, too small", {"\xEF\xBC\x99\xEF\xBC\x99", false}, "the smallest is 10000", ""},
        {"nul", {std::string("12345\0", 6), false}, "it holds a NUL byte", ""},
        {"escape", {"12345\x1b[2J", false}, "it holds a control character", ""},
        {"delete", {"12345\x7f", false}, "it holds a control character", ""},
        {"not utf-8", {"12345\xff", false}, "it is not UTF-8", ""},
        {"cut short", {"12345\xe4\xb8", false}, "it is not UTF-8", ""},
        {"surrogate", {"12345\xed\xa0\x80", false}, "it is not UTF-8", ""},
        {"no gbk code", {"12345\xf0\x9f\x98\x80", false}, "it holds a character GBK has no code for", ""},
        {"chinese after", {"12345\xe5\x8f\xb7", false}, "", "12345\xBA\xC5"},  // 号
        {"too long", {std::string(1024, '1'), true}, "the line is longer than 1024 bytes", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const batch::CheckedNumber checked = batch::CheckNumber(c.given);
        EXPECT_EQ(checked.refused, c.refused);
        EXPECT_EQ(checked.typed.IsNull(), *c.refused != '\0');
        if (*c.refused == '\0') {
            EXPECT_EQ(checked.typed.Str(), c.typed);
        }
    }
}

// Tests of the one write loop.
#include "quorvel/dat/utils/write_all.hpp"

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qva_test_support.hpp"

namespace quorvel {
namespace {

TEST(WriteAll, WritesEveryByteOfBytesAndText) {
    test::TempDir dir;
    const int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    // A buffer this large checks that write_all keeps going until every byte is written; the text
    // call then lands right after it, as the descriptor's offset has moved.
    const std::vector<std::uint8_t> bytes(300000, 7);
    EXPECT_TRUE(write_all(fd, bytes));
    EXPECT_TRUE(write_all(fd, std::string_view("end")));
    ::close(fd);
    const auto written = test::read_file(dir / "out");
    ASSERT_EQ(written.size(), bytes.size() + 3);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), written.begin()));
    EXPECT_EQ(std::string(written.end() - 3, written.end()), "end");
}

TEST(WriteAll, ReportsTheOperatingSystemsError) {
    // Writes to /dev/full fail with ENOSPC, so that errno must come back as the matching IoError.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const auto written = write_all(full, std::string_view("x"));
    ::close(full);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), IoError::from_errno(ENOSPC));
    // An invalid descriptor also yields an error rather than a crash.
    EXPECT_FALSE(write_all(-1, std::string_view("x")));
}

}  // namespace
}  // namespace quorvel

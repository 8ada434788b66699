#include "common/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/line_reader.h"

namespace tovaro {
namespace {

namespace fs = std::filesystem;

TEST(PathFromUtf8, KeepsJapaneseNamesWhole)
{
    const std::string name = "データ/求人 一覧.csv";
    const fs::path path = PathFromUtf8(name);
    EXPECT_EQ(PathToUtf8(path.filename()), "求人 一覧.csv");
    EXPECT_EQ(PathToUtf8(path.parent_path()), "データ");
    EXPECT_EQ(PathToUtf8(PathFromUtf8("")), "");
}

// A file in a folder with a Japanese name, through the descriptor functions and a stream.
class PlatformFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir_ = fs::temp_directory_path() / PathFromUtf8("platform_テスト_" + std::to_string(stamp));
        fs::create_directories(dir_);
        file_ = dir_ / PathFromUtf8("出力.csv");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_, file_;
};

TEST_F(PlatformFile, WritesReadsAndTruncatesThroughDescriptors)
{
    const int w = OpenFd(file_, FileOpen::WriteNew);
    ASSERT_GE(w, 0);
    EXPECT_EQ(WriteFd(w, "abc\r\ndef", 8), 8);
    EXPECT_TRUE(SyncFd(w));
    EXPECT_EQ(RegularFileSize(w), 8);
    EXPECT_TRUE(TruncateFd(w, 5));
    EXPECT_EQ(WriteFd(w, "x", 1), 1); // appended at the new end
    EXPECT_TRUE(CloseFd(w));
    EXPECT_EQ(ReadFileBytes(file_), "abc\r\nx"); // no line-end translation anywhere

    const int r = OpenFd(file_, FileOpen::Read);
    ASSERT_GE(r, 0);
    char buffer[16];
    EXPECT_EQ(ReadFd(r, buffer, sizeof buffer), 6);
    EXPECT_EQ(ReadFd(r, buffer, sizeof buffer), 0);
    EXPECT_TRUE(CloseFd(r));

    const int c = OpenFd(file_, FileOpen::Write); // kept, written from the start
    ASSERT_GE(c, 0);
    EXPECT_TRUE(SeekFd(c, 3));
    EXPECT_EQ(WriteFd(c, "!", 1), 1);
    EXPECT_TRUE(CloseFd(c));
    EXPECT_EQ(ReadFileBytes(file_), "abc!\nx");
    EXPECT_EQ(OpenFd(dir_ / "missing.csv", FileOpen::WriteAppend), -1);
}

TEST_F(PlatformFile, LockKeepsASecondOpenerOutUntilClosed)
{
    const int first = OpenFd(file_, FileOpen::Write);
    const int second = OpenFd(file_, FileOpen::ReadProbe);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(TryLockFd(first));
    EXPECT_FALSE(TryLockFd(second));
    EXPECT_EQ(WriteFd(first, "row", 3), 3); // the lock blocks no write
    char buffer[4];
    EXPECT_EQ(ReadFd(second, buffer, sizeof buffer), 3); // nor any read
    EXPECT_TRUE(CloseFd(first));
    EXPECT_TRUE(TryLockFd(second));
    EXPECT_TRUE(CloseFd(second));
}

} // namespace
} // namespace tovaro

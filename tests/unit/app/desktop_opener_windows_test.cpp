#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/desktop_opener.h"
#include "common/platform.h"

namespace tovaro {
namespace {

namespace fs = std::filesystem;

// Only failures are tried: a file that opens would start a program on the test machine.
TEST(DesktopOpenerWindowsTest, FileWithoutProgramOrMissingIsNotOpened)
{
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path folder = fs::temp_directory_path() / PathFromUtf8("tovaro_opener_テスト_" + std::to_string(tick));
    fs::create_directories(folder);
    const fs::path unassociated = folder / "report.tovaro-no-program";
    std::ofstream(unassociated) << "x";

    EXPECT_FALSE(OpenWithAssociatedProgram(PathToUtf8(unassociated)));
    EXPECT_FALSE(OpenWithAssociatedProgram(PathToUtf8(folder / "missing.csv")));
    fs::remove_all(folder);
}

} // namespace
} // namespace tovaro

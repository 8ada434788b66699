// Replays every committed input of every fuzz target: the seed corpus and the inputs that once
// found a fault. A target's checks abort on a wrong result, so a failure stops this test too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Pairs a target's name with its entry point. The name is also the target's folder under corpus/
// and regressions/, and the instance name in the replay suite, so it may hold only letters, digits
// and underscores.
struct FuzzTarget {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

#include "fuzz_targets.inc"

namespace fs = std::filesystem;

const fs::path kFuzzDir = TOVARO_FUZZ_DIR;

// Returns the regular files directly inside `dir`, sorted so inputs replay in a stable order. A
// missing folder gives an empty list rather than an error; for the seed corpus the EXPECT_FALSE
// below reports that.
std::vector<fs::path> FilesIn(const fs::path& dir)
{
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Reads the whole file in binary mode, so line ends pass unchanged. A file that cannot be opened
// reads as an empty string and is still replayed, as an empty input.
std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, EveryCommittedInputPasses)
{
    const FuzzTarget target = GetParam();
    // Seeds come first and the regression inputs after them. A target with no regressions folder
    // just replays its seeds.
    const std::vector<fs::path> corpus = FilesIn(kFuzzDir / "corpus" / target.name);
    EXPECT_FALSE(corpus.empty()) << "no seed corpus for " << target.name;
    std::vector<fs::path> inputs = corpus;
    for (const fs::path& file : FilesIn(kFuzzDir / "regressions" / target.name))
        inputs.push_back(file);
    for (const fs::path& file : inputs) {
        SCOPED_TRACE(file.string());
        const std::string bytes = ReadBytes(file);
        // The trace above names the file whose input failed. A failing check aborts inside `run`
        // itself, so the comparison with 0 only catches a target that returns something else.
        EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(kFuzzTargets),
                         [](const testing::TestParamInfo<FuzzTarget>& target) {
                             // Each instance is named after its target, so a failing replay names
                             // the target.
                             return std::string(target.param.name);
                         });

// An input folder whose name matches no target would never be replayed.
TEST(FuzzReplayFolders, EveryInputFolderBelongsToATarget)
{
    for (const char* kind : {"corpus", "regressions"}) {
        // A missing corpus or regressions folder is skipped here; a target's empty corpus is
        // reported by the replay test instead.
        if (!fs::is_directory(kFuzzDir / kind))
            continue;
        for (const auto& entry : fs::directory_iterator(kFuzzDir / kind)) {
            const std::string name = entry.path().filename().string();
            // Folder names must match a target name exactly, letter case included.
            const bool known = std::any_of(std::begin(kFuzzTargets), std::end(kFuzzTargets),
                                           [&](const FuzzTarget& t) { return name == t.name; });
            EXPECT_TRUE(known) << kind << "/" << name << " matches no fuzz target";
        }
    }
}

} // namespace

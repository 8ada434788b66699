#pragma once
// The readers of files a user hands us take a path: the input written to a scratch file of this
// process first.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tovaro::fuzz {

// `data` as the file `name` in the system's scratch folder, named by the process; overwritten by
// the next input.
inline std::filesystem::path AsFile(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("tovaro_fuzz_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

} // namespace tovaro::fuzz

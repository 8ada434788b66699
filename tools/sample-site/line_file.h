#pragma once
// A file that lines are appended to (the ground truth, the serve log), safe to use from the
// server's threads: one writer at a time, each line flushed at once.

#include <cstdio>
#include <mutex>
#include <string>

namespace tovaro::sample_site {

class LineFile {
public:
    LineFile() = default;
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    ~LineFile();

    // Opens `path` for appending; false when it cannot. An empty path opens nothing, and every
    // Append is then dropped.
    bool Open(const std::string& path);

    // Writes `line` and a line end; nothing when no file is open.
    void Append(const std::string& line);

private:
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
};

} // namespace tovaro::sample_site

/*
 * Appends lines to a file opened in append-binary mode, one writer at a time under the mutex,
 * flushing after each line; with no file open, every call does nothing.
 */
#include "tools/sample-site/line_file.h"

namespace tovaro::sample_site {

LineFile::~LineFile()
{
    if (file_)
        std::fclose(file_);
}

bool LineFile::Open(const std::string& path)
{
    if (path.empty())
        return true;
    file_ = std::fopen(path.c_str(), "ab");
    return file_ != nullptr;
}

void LineFile::Append(const std::string& line)
{
    if (!file_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

} // namespace tovaro::sample_site

// The lock file's place on Linux: the session's runtime folder, else a per-user name in the temporary folder.
#include "app/single_instance.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tovaro {

std::filesystem::path DefaultLockPath()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::filesystem::path(runtime) / "Tovaro_Search.lock";
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec)
        tmp = "/tmp";
    return tmp / ("Tovaro_Search-" + std::to_string(getuid()) + ".lock");
}

} // namespace tovaro

// The lock file's place on Windows: the user's own temporary folder (%TEMP%, under the profile), so
// each user of a shared machine has a lock of their own.
#include "app/single_instance.h"

#include <windows.h>

#include <string>

namespace tovaro {

std::filesystem::path DefaultLockPath()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD n = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (n == 0 || n > folder.size())
        folder = L"C:\\Windows\\Temp\\";
    else
        folder.resize(n);
    return std::filesystem::path(folder) / L"Tovaro_Search.lock";
}

} // namespace tovaro

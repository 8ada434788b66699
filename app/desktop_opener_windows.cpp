// The Windows body of app/desktop_opener.h: the shell's "open" verb, as a double-click in Explorer.
#include "app/desktop_opener.h"

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include "common/platform.h"

namespace tovaro {

bool OpenWithAssociatedProgram(const std::string& utf8Path)
{
    // The shell wants backslashes; Qt hands over paths with forward ones.
    const std::wstring path = PathFromUtf8(utf8Path).make_preferred().wstring();
    // ShellExecuteW may hand the file to a shell extension that uses COM.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // A value above 32 is success; at most 32 is an error code (SE_ERR_NOASSOC: no associated program,
    // ERROR_FILE_NOT_FOUND, ...), cast to HINSTANCE for compatibility's sake.
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com))
        CoUninitialize();
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace tovaro

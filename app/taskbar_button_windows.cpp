// The Windows body of app/taskbar_button.h: the shell's ITaskbarList3 on the window's taskbar button.
#include "app/taskbar_button.h"

#include <windows.h>
// After windows.h:
#include <shobjidl.h>

namespace tovaro {

struct TaskbarButton::Impl {
    HWND window = nullptr;
    ITaskbarList3* list = nullptr;
    bool comStarted = false; // this object's CoInitializeEx, undone when it ends
};

TaskbarButton::TaskbarButton() : impl_(std::make_unique<Impl>())
{
}

TaskbarButton::~TaskbarButton()
{
    if (impl_->list)
        impl_->list->Release();
    if (impl_->comStarted)
        CoUninitialize();
}

bool TaskbarButton::Open(void* window)
{
    if (impl_->list)
        return true;
    if (!window)
        return false;
    // The window's thread usually has COM already (Qt starts it); S_FALSE then, to be balanced all the
    // same. Another apartment model (RPC_E_CHANGED_MODE) still lets the taskbar object be made.
    if (!impl_->comStarted)
        impl_->comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list))))
        return false;
    if (FAILED(list->HrInit())) {
        list->Release();
        return false;
    }
    impl_->window = static_cast<HWND>(window);
    impl_->list = list;
    return true;
}

bool TaskbarButton::SetState(TaskbarState state)
{
    if (!impl_->list)
        return false;
    TBPFLAG flag = TBPF_NOPROGRESS;
    switch (state) {
    case TaskbarState::None:
        flag = TBPF_NOPROGRESS;
        break;
    case TaskbarState::Indeterminate:
        flag = TBPF_INDETERMINATE;
        break;
    case TaskbarState::Normal:
        flag = TBPF_NORMAL;
        break;
    case TaskbarState::Error:
        flag = TBPF_ERROR;
        break;
    case TaskbarState::Paused:
        flag = TBPF_PAUSED;
        break;
    }
    return SUCCEEDED(impl_->list->SetProgressState(impl_->window, flag));
}

bool TaskbarButton::SetValue(std::uint64_t completed, std::uint64_t total)
{
    if (!impl_->list || total < 1)
        return false;
    // Setting a value also leaves a "no progress" or "indeterminate" state for the normal one.
    return SUCCEEDED(impl_->list->SetProgressValue(impl_->window, completed, total));
}

} // namespace tovaro

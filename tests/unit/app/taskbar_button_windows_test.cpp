#include <windows.h>

#include <gtest/gtest.h>

#include "app/taskbar_button.h"

namespace tovaro {
namespace {

TEST(TaskbarButtonWindowsTest, NothingIsShownWithoutAWindow)
{
    TaskbarButton button;
    EXPECT_FALSE(button.SetState(TaskbarState::Normal));
    EXPECT_FALSE(button.SetValue(1, 2));
    EXPECT_FALSE(button.Open(nullptr));
    EXPECT_FALSE(button.SetValue(1, 2));
}

// A message-only window needs no display. Under Wine the taskbar object answers every call without
// showing anything, so this proves the COM path and the calls, not what a real taskbar shows.
TEST(TaskbarButtonWindowsTest, ProgressOfAWindowIsShown)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"tovaro", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    {
        TaskbarButton button;
        ASSERT_TRUE(button.Open(window));
        EXPECT_TRUE(button.Open(window));
        EXPECT_TRUE(button.SetState(TaskbarState::Normal));
        EXPECT_TRUE(button.SetValue(3, 10));
        EXPECT_FALSE(button.SetValue(3, 0));
        EXPECT_TRUE(button.SetState(TaskbarState::None));
    }
    DestroyWindow(window);
}

} // namespace
} // namespace tovaro

#pragma once
// What a thread-sanitizer build is told about Qt, which is not built with the sanitizer: nothing in
// any other build.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace tovaro {

// The blocking queued call orders the worker's work before the call and the call before the worker
// goes on, through Qt's own locks; Qt is not built with the thread sanitizer, so a sanitizer build
// is told of that order here (the worker hands over before the call and takes over after it; the
// call takes over first and hands back last).
inline void HandOver([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void TakeOver([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// For its lifetime, the calling thread's memory accesses are kept out of the sanitizer's view, as
// Qt's own are. Used around the worker's posts to the window's thread (invokeMethod): Qt moves its
// queue of posted events under its own lock, which the sanitizer cannot see, so the window thread's
// next post read as a race with the worker's. Only Qt's work may happen inside.
class QtQueueUnseen {
public:
    QtQueueUnseen()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_ignore_thread_begin();
#endif
    }
    ~QtQueueUnseen()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_ignore_thread_end();
#endif
    }
    QtQueueUnseen(const QtQueueUnseen&) = delete;
    QtQueueUnseen& operator=(const QtQueueUnseen&) = delete;
};

} // namespace tovaro

#pragma once
// What a thread-sanitizer build is told about Qt, which is not built with the sanitizer: nothing in
// any other build.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace tovaro {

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

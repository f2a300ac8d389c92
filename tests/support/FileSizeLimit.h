#pragma once
// A full disk in one process: while a FileSizeLimit lives, no file of the process may grow past
// `bytes`. A write that would is cut short and the next one fails with "File too large", as
// writes on a full disk fail with "No space left on device" (the signal such a write raises is
// ignored meanwhile). Header only.

#include <sys/resource.h>

#include <csignal>

namespace kiplo::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace kiplo::testing

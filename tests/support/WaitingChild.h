#pragma once

#include <cerrno>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A child of the test process that does nothing until it is let go: a copy of the test's memory at the
// moment of the fork, for tests that open another process's memory. What the test mapped before Fork() lies
// at the same addresses in the child.
class WaitingChild {
public:
    WaitingChild() = default;
    ~WaitingChild() { End(); }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;

    // Starts the child; its process id, or -1 when it could not be started.
    pid_t Fork() {
        if (::pipe(release_) != 0) {
            return -1;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release_[1]);
            char byte;
            while (::read(release_[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(release_[0]);
        if (pid_ < 0) {
            ::close(release_[1]);
        }
        return pid_;
    }
    // Lets the child exit and collects it.
    void End() {
        if (pid_ > 0) {
            ::close(release_[1]);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
};

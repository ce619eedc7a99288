// A real kill in the middle of a stock change: the work runs in a forked child
// whose stock-file steps pause at a chosen step, where the parent kills it
// with SIGKILL.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/stockio.h"

namespace testutil {

namespace detail {
inline int g_pauseAt = 0;
inline int g_signalFd = -1;
// In the child: at the chosen step, tell the parent and wait to be killed.
inline void PauseAtStep(int step, const char*) {
    if (step != g_pauseAt) return;
    char c = 'p';
    if (write(g_signalFd, &c, 1) != 1) _exit(3);
    for (;;) pause();
}
}  // namespace detail

// Runs work() in a child that pauses before stock step `step`, kills it there
// and reaps it. Fails the test unless the child reached the step and died of
// the kill.
template <typename Work>
void KillChildAtStockStep(int step, Work work) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        detail::g_pauseAt = step;
        detail::g_signalFd = fds[1];
        stockdb::SetWriteFaultForTest(0);
        stockdb::SetWriteHookForTest(detail::PauseAtStep);
        work();
        _exit(2);   // the work ran through without pausing: the parent sees it
    }
    close(fds[1]);
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1) << "the child did not reach step " << step;
    close(fds[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace testutil

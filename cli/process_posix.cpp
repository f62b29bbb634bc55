// POSIX: the arguments are the bytes given, and the streams add nothing.
// The interrupting signals are blocked in every thread and taken by one
// thread of their own with sigwait, so the cleanup runs as ordinary code
// rather than in a signal handler, where next to nothing is allowed.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "cli/interrupt_cleanup.h"
#include "cli/process.h"

namespace zoka::cli {

namespace {

// The signals that end a run which the user, the session or the system
// interrupts.
sigset_t InterruptSignals() {
    sigset_t signals;
    ::sigemptyset(&signals);
    ::sigaddset(&signals, SIGINT);
    ::sigaddset(&signals, SIGTERM);
    ::sigaddset(&signals, SIGHUP);
    return signals;
}

[[noreturn]] void WaitForInterrupt(sigset_t signals) {
    int number = SIGTERM;
    while (::sigwait(&signals, &number) != 0) {}
    RemoveLeftovers();
    // Ended by the signal itself, so that the shell and the parent see it.
    ::signal(number, SIG_DFL);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

void PrepareStandardStreams() {}

void StartInterruptCleanup() {
    const sigset_t signals = InterruptSignals();
    // Blocked before the thread starts: threads started later inherit the
    // mask, so no other thread is ever interrupted by these signals.
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
    std::thread(WaitForInterrupt, signals).detach();
}

}  // namespace zoka::cli

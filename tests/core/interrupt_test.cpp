// zoka-tape interrupted in the middle of a run.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/run_command.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"
#include "support/tool_test.h"

extern char** environ;

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// zoka-tape started in `folder` without waiting for it, with XDG_RUNTIME_DIR
// at `runtime` and its output dropped.
class BackgroundTool {
public:
    BackgroundTool(const fs::path& folder, const fs::path& runtime, const std::vector<std::string>& arguments) {
        // Everything the child needs is made before fork: after it, only
        // async-signal-safe calls.
        std::vector<std::string> text{ZOKA_TAPE_BINARY};
        text.insert(text.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : text) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime.string()};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::strncmp(*variable, "XDG_RUNTIME_DIR=", 16) != 0) environment.emplace_back(*variable);
        }
        std::vector<char*> envp;
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const std::string where = folder.string();

        pid_ = ::fork();
        if (pid_ != 0) return;
        // The signals the test sends must reach zoka-tape as they would from
        // a terminal, whatever the test runner blocked or ignored.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int number : {SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::chdir(where.c_str()) != 0) ::_exit(127);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ~BackgroundTool() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    BackgroundTool(const BackgroundTool&) = delete;
    BackgroundTool& operator=(const BackgroundTool&) = delete;

    bool Started() const { return pid_ > 0; }

    // Waits until `ready` holds, polling, for at most `limit`; false when the
    // process ended first or the time ran out.
    bool WaitUntil(const std::function<bool()>& ready, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (ready()) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                status_ = status;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void Send(int number) const { ::kill(pid_, number); }

    // The wait status of the ended process.
    int Wait() {
        if (!ended_) {
            ::waitpid(pid_, &status_, 0);
            ended_ = true;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    return names;
}

bool HoldsPartialFile(const fs::path& folder) {
    for (const std::string& name : NamesIn(folder)) {
        if (name.starts_with(".~zoka-")) return true;
    }
    return false;
}

bool HoldsRunFolder(const fs::path& runtime) {
    for (const std::string& name : NamesIn(runtime / "zoka")) {
        if (name.starts_with("run-")) return true;
    }
    return false;
}

enum class Command { Encode, Decode, Recover };

struct InterruptedCommand {
    const char* name;
    Command command;  // on a tape of 31 full blocks, or on its recording
    bool oldTarget;   // the target is there before, and must stay as it was
};

struct InterruptSignal {
    const char* name;
    int number;
};

void PrintTo(const InterruptedCommand& c, std::ostream* out) { *out << c.name; }
void PrintTo(const InterruptSignal& c, std::ostream* out) { *out << c.name; }

class InterruptTest : public test::ToolTest,
                      public ::testing::WithParamInterface<std::tuple<InterruptedCommand, InterruptSignal>> {};

// Whatever the signal, the run removes its partial file beside the target
// and its run folder, leaves the target as it was, and still ends by the
// signal, so that its caller sees how it ended.
TEST_P(InterruptTest, LeavesNothingBehindAndEndsByTheSignal) {
    const auto& [command, signal] = GetParam();
    // 31 full blocks at half speed: tens of megabytes of signal, long
    // enough to be caught in the middle.
    std::vector<Bytes> blocks;
    for (std::uint32_t n = 0; n < 31; ++n) blocks.push_back(test::RandomBytes(4096, n));
    test::WriteFile(tree / "big.tap", test::TapeOfBlocks(blocks));
    fs::create_directories(tree / "runtime");
    fs::create_directories(tree / "out");
    const bool encode = command.command == Command::Encode;
    const fs::path target = tree / "out" / (encode ? "big.wav" : "back.tap");
    const Bytes old{1, 2, 3, 4};

    std::vector<std::string> arguments{"encode", "--speed", "half", "big.tap", target.string()};
    std::function<bool()> midway = [&] { return HoldsPartialFile(tree / "out"); };
    if (!encode) {
        ASSERT_EQ(Tool("encode --speed half big.tap big.wav").Status, 0);
        arguments = {command.command == Command::Decode ? "decode" : "recover", "big.wav", target.string()};
        // These write into their run folder, and beside the target only at
        // the very end.
        midway = [&] { return HoldsRunFolder(tree / "runtime"); };
    }

    // A run that ends on its own before the signal reaches it (a busy
    // machine can let it) proves nothing either way: it is run again.
    int status = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::error_code error;
        fs::remove(target, error);
        if (command.oldTarget) test::WriteFile(target, old);
        BackgroundTool tool(tree.Root(), tree / "runtime", arguments);
        ASSERT_TRUE(tool.Started());
        const bool caught = tool.WaitUntil(midway);
        if (caught) tool.Send(signal.number);
        status = tool.Wait();
        if (caught && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) break;
    }

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal.number) << "wait status " << status;
    if (command.oldTarget) {
        EXPECT_EQ(test::ReadFile(target), old);
    } else {
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_FALSE(HoldsPartialFile(tree / "out")) << ::testing::PrintToString(NamesIn(tree / "out"));
    EXPECT_FALSE(HoldsRunFolder(tree / "runtime")) << ::testing::PrintToString(NamesIn(tree / "runtime" / "zoka"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, InterruptTest,
    ::testing::Combine(
        ::testing::Values(InterruptedCommand{"encode", Command::Encode, false},
                          InterruptedCommand{"encodeOver", Command::Encode, true},
                          InterruptedCommand{"decode", Command::Decode, false},
                          InterruptedCommand{"decodeOver", Command::Decode, true},
                          InterruptedCommand{"recover", Command::Recover, false}),
        ::testing::Values(InterruptSignal{"SIGINT", SIGINT}, InterruptSignal{"SIGTERM", SIGTERM},
                          InterruptSignal{"SIGHUP", SIGHUP})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });
// clang-format on

}  // namespace
}  // namespace zoka

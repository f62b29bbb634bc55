// The Linux side of a test that runs under Wine: a folder that both sides
// see (its Linux name comes in ZOKA_UNIX_WORK), Linux programs started
// through Wine, and the sound server's own clients, parec and paplay, that
// record what reaches the test sink and play into it.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "format/native_file.h"

namespace zoka::test {

using Bytes = std::vector<std::uint8_t>;

// Generous: sound servers under Wine on a loaded machine start slowly.
constexpr auto kUnixTimeout = std::chrono::seconds(60);

inline Bytes ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Waits until `done` holds; false when it did not within the timeout.
template <typename Condition>
bool WaitFor(Condition done, std::chrono::milliseconds timeout = kUnixTimeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A folder of its own inside the shared one, removed afterwards.
class SharedFolder {
public:
    explicit SharedFolder(const std::string& name) {
        const char* work = std::getenv("ZOKA_UNIX_WORK");
        if (work == nullptr) return;
        unixName_ = std::string(work) + "/" + name;
        std::string windowsName = "Z:" + unixName_;
        for (char& c : windowsName) c = c == '/' ? '\\' : c;
        path_ = PathFromUtf8(windowsName);
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        std::filesystem::create_directories(path_);
    }
    ~SharedFolder() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    bool Exists() const { return !path_.empty(); }
    // As the test opens it.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // As a Linux program names it.
    std::string Unix(const std::string& name) const { return unixName_ + "/" + name; }

private:
    std::string unixName_;
    std::filesystem::path path_;
};

// Runs the shell script `script` with Linux's shell. Wine starts a Linux
// program but can't wait for it: the script leaves files behind that the
// test waits for.
inline bool StartUnixScript(const SharedFolder& folder, const std::string& name, const std::string& script) {
    {
        std::ofstream out(folder / name, std::ios::binary);
        out << "PATH=/usr/bin:/bin\nexport PATH\n" << script;
    }
    std::wstring command = L"/bin/sh " + PathFromUtf8(folder.Unix(name)).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

// parec recording the test sink's monitor as 8-bit mono at 44100 samples
// per second, with the server letting it fall 10 ms behind.
class MonitorCapture {
public:
    explicit MonitorCapture(const SharedFolder& folder) : folder_(folder) {}
    ~MonitorCapture() {
        if (started_) Stop();
    }
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    // True once the server is delivering sound.
    bool Start() {
        started_ =
            StartUnixScript(folder_, "capture-start.sh",
                            "parec --raw --format=u8 --channels=1 --rate=44100 --latency-msec=10 "
                            "-d zoka_sink.monitor > '" +
                                folder_.Unix("monitor.raw") + "' &\necho $! > '" + folder_.Unix("monitor.pid") + "'\n");
        return started_ && WaitFor([&] {
                   std::error_code error;
                   return std::filesystem::exists(folder_ / "monitor.pid", error) &&
                          std::filesystem::file_size(folder_ / "monitor.raw", error) > 0;
               });
    }
    // Stops parec and returns what it recorded.
    Bytes Stop() {
        started_ = false;
        const std::string pid = "$(cat '" + folder_.Unix("monitor.pid") + "')";
        const bool stopping =
            StartUnixScript(folder_, "capture-stop.sh",
                            "kill " + pid + "\nwhile kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done\ntouch '" +
                                folder_.Unix("monitor.stopped") + "'\n");
        EXPECT_TRUE(stopping && WaitFor([&] { return std::filesystem::exists(folder_ / "monitor.stopped"); }))
            << "parec did not stop";
        return ReadBytes(folder_ / "monitor.raw");
    }

private:
    const SharedFolder& folder_;
    bool started_ = false;
};

// paplay playing the wave file `name` of the folder into the test sink;
// true once it has played it through.
inline bool PlayIntoSink(const SharedFolder& folder, const std::string& name) {
    const std::string marker = name + ".played";
    return StartUnixScript(folder, "play.sh",
                           "paplay -d zoka_sink '" + folder.Unix(name) + "'\ntouch '" + folder.Unix(marker) + "'\n") &&
           WaitFor([&] { return std::filesystem::exists(folder / marker); });
}

}  // namespace zoka::test

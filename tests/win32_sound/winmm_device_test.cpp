// The WinMM sound device under Wine, on the private PulseAudio server that
// with_pulse_server.sh starts: what it plays reaches the test sink sample
// for sample (parec records the sink's monitor), PAUSE loses and repeats
// nothing, STOP stops the sound, and what paplay plays into the sink is
// recorded and saved exactly. The tests of errors need no server.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "deck/win32/sound/winmm_device.h"
#include "format/native_file.h"
#include "format/wave_file.h"
#include "win32_sound/unix_side.h"

namespace zoka::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kSilence = 0x80;

// A waveform with the shapes of a tape signal and more: square waves whose
// half-period and levels change every few hundred samples, with a ramp on
// their tops. It never holds the silence value, so the capture shows
// where it starts and where it broke off.
Bytes TestSignal(std::size_t samples) {
    Bytes signal(samples);
    std::uint32_t seed = 2024;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::size_t at = 0;
    while (at < samples) {
        const std::size_t halfPeriod = 4 + next() % 40;
        const std::size_t length = std::min<std::size_t>(200 + next() % 800, samples - at);
        const int high = 150 + static_cast<int>(next() % 90);
        const int low = 10 + static_cast<int>(next() % 100);
        for (std::size_t n = 0; n < length; ++n) {
            const bool up = (n / halfPeriod) % 2 == 0;
            const int level = (up ? high : low) + static_cast<int>(n % halfPeriod) / 2;
            signal[at + n] = static_cast<std::uint8_t>(level == kSilence ? level + 1 : level);
        }
        at += length;
    }
    return signal;
}

Bytes WaveFileOf(const Bytes& samples) {
    WaveHeader header = MakeWaveHeader(kSampleRate, 1, 1);
    SetWaveDataSize(header, static_cast<std::uint32_t>(samples.size()));
    Bytes file(kWaveHeaderSize + samples.size());
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(samples.begin(), samples.end(), file.begin() + kWaveHeaderSize);
    return file;
}

// Where the captured sound breaks from the signal: the signal is looked
// for from the first sound in the capture, and each run of silence where
// the signal has sound is one break, at that signal sample. `Problem` says
// where the capture holds anything else, or ends before the signal does.
struct Comparison {
    std::vector<std::int64_t> Breaks;
    std::vector<std::int64_t> BreakLengths;  // samples of silence in each
    std::int64_t Matched = 0;
    std::size_t CaptureEnd = 0;  // the capture's offset after the last matched sample
    std::string Problem;
};

Comparison CompareWithSignal(const Bytes& captured, const Bytes& signal) {
    Comparison result;
    std::size_t at = 0;
    while (at < captured.size() && captured[at] == kSilence) ++at;
    std::size_t n = 0;
    while (n < signal.size()) {
        if (at >= captured.size()) {
            result.Problem = "the capture ends at signal sample " + std::to_string(n);
            break;
        }
        if (captured[at] == signal[n]) {
            ++at;
            ++n;
            continue;
        }
        if (captured[at] != kSilence) {
            result.Problem = "signal sample " + std::to_string(n) + " is " + std::to_string(captured[at]) +
                             " in the capture, not " + std::to_string(signal[n]);
            break;
        }
        result.Breaks.push_back(static_cast<std::int64_t>(n));
        const std::size_t from = at;
        while (at < captured.size() && captured[at] == kSilence) ++at;
        result.BreakLengths.push_back(static_cast<std::int64_t>(at - from));
    }
    result.Matched = static_cast<std::int64_t>(n);
    result.CaptureEnd = at;
    return result;
}

// Where the bytes from `from` on hold sound: an empty text when they are
// all silence.
std::string SoundAfter(const Bytes& bytes, std::size_t from) {
    for (std::size_t at = from; at < bytes.size(); ++at) {
        if (bytes[at] != kSilence) {
            return "sound at " + std::to_string(at - from) + " samples after the signal, of " +
                   std::to_string(bytes.size() - from);
        }
    }
    return {};
}

// A device whose reports are counted, as the deck's window counts the
// messages it posts for them.
struct CountedDevice {
    std::atomic<int> reports{0};
    WinmmDevice device{[this] { ++reports; }};
};

// The signal in a wave file of a shared folder, a device open on it, and
// parec recording the sink's monitor.
class PlaybackOnSink : public ::testing::Test {
protected:
    void SetUp() override {
        if (!folder_.Exists()) GTEST_SKIP() << "run by with_pulse_server.sh through run_in_wine.sh";
        WriteBytes(folder_ / "signal.wav", WaveFileOf(signal_));
        counted_.device.SetFileName(Utf8FromPath(folder_ / "signal.wav"));
        counted_.device.Open();
        ASSERT_TRUE(capture_.Start()) << "parec recorded nothing from the test sink";
    }

    // Waits for the report of the run's end, with no command given after
    // `reportsBefore` reports; the device then reads stopped.
    void WaitForEnd(int reportsBefore) {
        ASSERT_TRUE(WaitFor([&] { return counted_.reports.load() > reportsBefore; }, 120s))
            << "the end of the run was not reported";
        EXPECT_EQ(device().Mode(), DeviceMode::Stopped);
    }

    // Waits until the device has played `samples` of the signal.
    void WaitForPlayed(std::int64_t samples) {
        ASSERT_TRUE(WaitFor([&] { return device().SamplesDone() >= samples; }, 120s))
            << "the playback stalled at sample " << device().SamplesDone();
    }

    WinmmDevice& device() { return counted_.device; }

    const Bytes signal_ = TestSignal(3 * kSampleRate);
    SharedFolder folder_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    CountedDevice counted_;
    MonitorCapture capture_{folder_};
};

TEST_F(PlaybackOnSink, EverySampleReachesTheSinkAndTheRunEndsByItself) {
    ASSERT_EQ(device().RunSamples().size(), signal_.size());
    const int before = counted_.reports.load();
    device().Play();
    EXPECT_EQ(device().Mode(), DeviceMode::Playing);
    EXPECT_GT(counted_.reports.load(), before);
    const int started = counted_.reports.load();
    WaitForEnd(started);
    EXPECT_EQ(device().LossText(), "");
    EXPECT_EQ(device().SamplesDone(), static_cast<std::int64_t>(signal_.size()));
    EXPECT_EQ(device().TakeGaps(), std::vector<std::int64_t>{});
    std::this_thread::sleep_for(300ms);
    const Bytes captured = capture_.Stop();

    const Comparison found = CompareWithSignal(captured, signal_);
    EXPECT_EQ(found.Problem, "");
    EXPECT_EQ(found.Matched, static_cast<std::int64_t>(signal_.size()));
    EXPECT_EQ(found.Breaks, std::vector<std::int64_t>{});
    EXPECT_EQ(found.BreakLengths, std::vector<std::int64_t>{});
    EXPECT_EQ(SoundAfter(captured, found.CaptureEnd), "");
}

TEST_F(PlaybackOnSink, PauseHoldsTheSoundWhereItIsAndLosesNone) {
    device().Play();
    WaitForPlayed(kSampleRate + kSampleRate / 2);
    device().Pause();
    EXPECT_EQ(device().Mode(), DeviceMode::Paused);
    std::this_thread::sleep_for(700ms);
    const std::int64_t pausedAt = device().SamplesDone();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(device().SamplesDone(), pausedAt) << "the counter went on while paused";
    device().Resume();
    EXPECT_EQ(device().Mode(), DeviceMode::Playing);
    WaitForEnd(counted_.reports.load());
    EXPECT_EQ(device().LossText(), "");
    std::this_thread::sleep_for(300ms);
    const Bytes captured = capture_.Stop();

    const Comparison found = CompareWithSignal(captured, signal_);
    EXPECT_EQ(found.Problem, "");
    EXPECT_EQ(found.Matched, static_cast<std::int64_t>(signal_.size()));
    // One break, the pause, where the counter stood when it held.
    ASSERT_EQ(found.Breaks.size(), 1u) << ::testing::PrintToString(found.Breaks) << " lasting "
                                       << ::testing::PrintToString(found.BreakLengths);
    EXPECT_NEAR(found.Breaks[0], pausedAt, kSampleRate / 4);
    EXPECT_EQ(SoundAfter(captured, found.CaptureEnd), "");
}

TEST_F(PlaybackOnSink, StopEndsTheSound) {
    device().Play();
    WaitForPlayed(kSampleRate);
    device().Stop();
    EXPECT_EQ(device().Mode(), DeviceMode::Stopped);
    const std::int64_t stoppedAt = device().SamplesDone();
    EXPECT_GE(stoppedAt, kSampleRate);
    EXPECT_LT(stoppedAt, static_cast<std::int64_t>(signal_.size()));
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(device().SamplesDone(), stoppedAt);
    const Bytes captured = capture_.Stop();

    const Comparison found = CompareWithSignal(captured, signal_);
    // The signal up to where it stopped, then silence to the end.
    EXPECT_LT(found.Matched, static_cast<std::int64_t>(signal_.size()));
    EXPECT_NEAR(found.Matched, stoppedAt, kSampleRate / 2);
    EXPECT_LE(found.Breaks.size(), 1u);
    EXPECT_EQ(SoundAfter(captured, found.CaptureEnd), "") << "sound after STOP";
}

// paplay plays the signal into the sink; the device records the default
// input, the sink's monitor, and saves it.
TEST(RecordingFromSink, WhatIsPlayedIsSavedExactly) {
    SharedFolder folder("RecordingFromSink");
    if (!folder.Exists()) GTEST_SKIP() << "run by with_pulse_server.sh through run_in_wine.sh";
    const Bytes signal = TestSignal(2 * kSampleRate);
    WriteBytes(folder / "played.wav", WaveFileOf(signal));
    WriteBytes(folder / "recording.wav", WaveFileOf({}));

    CountedDevice counted;
    WinmmDevice& device = counted.device;
    device.SetFileName(Utf8FromPath(folder / "recording.wav"));
    device.Open();
    device.StartRecording();
    EXPECT_EQ(device.Mode(), DeviceMode::Recording);
    ASSERT_TRUE(WaitFor([&] { return device.SamplesDone() > 0; })) << "nothing arrives from the sound input";
    ASSERT_TRUE(PlayIntoSink(folder, "played.wav")) << "paplay did not play into the test sink";
    std::this_thread::sleep_for(500ms);
    EXPECT_GE(device.RunSamples().size(), signal.size());
    device.Stop();
    EXPECT_EQ(device.LossText(), "");
    device.Save();

    const Bytes saved = ReadBytes(folder / "recording.wav");
    ASSERT_GE(saved.size(), kWaveHeaderSize);
    WaveHeader header;
    std::copy_n(saved.begin(), kWaveHeaderSize, header.begin());
    const Bytes recorded(saved.begin() + kWaveHeaderSize, saved.end());
    EXPECT_EQ(header, [&] {
        WaveHeader expected = MakeWaveHeader(kSampleRate, 1, 1);
        SetWaveDataSize(expected, static_cast<std::uint32_t>(recorded.size()));
        return expected;
    }());
    const Comparison found = CompareWithSignal(recorded, signal);
    EXPECT_EQ(found.Problem, "");
    EXPECT_EQ(found.Matched, static_cast<std::int64_t>(signal.size()));
    EXPECT_EQ(found.Breaks, std::vector<std::int64_t>{});
    EXPECT_EQ(SoundAfter(recorded, found.CaptureEnd), "");
}

// Files the device can't open, and commands out of turn.
class DeviceErrors : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder_); }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    const std::filesystem::path folder_ = std::filesystem::temp_directory_path() / "zoka-winmm-device-errors";
    CountedDevice counted_;
    WinmmDevice& device_ = counted_.device;
};

TEST_F(DeviceErrors, OpenSaysWhyTheFileCantBeOpened) {
    struct Case {
        const char* name;
        Bytes contents;  // empty: no file at all
        const char* reason;
    };
    const WaveHeader twentyFourBits = MakeWaveHeader(kSampleRate, 3, 1);
    const Bytes header = WaveFileOf({});
    const Case cases[] = {
        {"missing.wav", {}, "can't open the file"},
        {"text.wav", Bytes(400, 'x'), "is not a wave file that the sound device can play or record"},
        {"short.wav", Bytes(header.begin(), header.begin() + 30), "is not a wave file"},
        {"24bit.wav", Bytes(twentyFourBits.begin(), twentyFourBits.end()), "is not a wave file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.contents.empty()) WriteBytes(folder_ / c.name, c.contents);
        const std::string name = Utf8FromPath(folder_ / c.name);
        device_.SetFileName(name);
        try {
            device_.Open();
            ADD_FAILURE() << "opened";
        } catch (const SoundDeviceError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
        EXPECT_FALSE(device_.IsOpen());
        EXPECT_EQ(device_.Mode(), DeviceMode::NotReady);
    }
}

TEST_F(DeviceErrors, CommandsOfAClosedDeviceAreRefusedAndIdleOnesHarmless) {
    EXPECT_THROW(device_.Play(), SoundDeviceError);
    EXPECT_THROW(device_.StartRecording(), SoundDeviceError);
    EXPECT_THROW(device_.Stop(), SoundDeviceError);
    EXPECT_THROW(device_.Save(), SoundDeviceError);
    device_.Close();
    EXPECT_EQ(counted_.reports.load(), 0);

    WriteBytes(folder_ / "tape.wav", WaveFileOf(Bytes(1000, 151)));
    device_.SetFileName(Utf8FromPath(folder_ / "tape.wav"));
    device_.Open();
    EXPECT_EQ(device_.Mode(), DeviceMode::Stopped);
    EXPECT_EQ(device_.RunSamples().size(), 1000u);
    device_.Stop();
    device_.Pause();
    device_.Resume();
    EXPECT_EQ(device_.Mode(), DeviceMode::Stopped);
    device_.Close();
    EXPECT_EQ(device_.Mode(), DeviceMode::NotReady);
    EXPECT_EQ(counted_.reports.load(), 5);
}

TEST_F(DeviceErrors, AFailedSaveLeavesNoFileBehind) {
    WriteBytes(folder_ / "tape.wav", WaveFileOf(Bytes(1000, 151)));
    device_.SetFileName(Utf8FromPath(folder_ / "tape.wav"));
    device_.Open();
    // A folder where the recording should go: the rename onto it fails.
    std::filesystem::create_directories(folder_ / "taken.wav");
    const std::string target = Utf8FromPath(folder_ / "taken.wav");
    device_.SetFileName(target);
    try {
        device_.Save();
        ADD_FAILURE() << "saved onto a folder";
    } catch (const SoundDeviceError& error) {
        EXPECT_NE(std::string(error.what()).find("can't save the recording to \"" + target + "\""), std::string::npos)
            << error.what();
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        names.push_back(Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"taken.wav", "tape.wav"}));
    // An empty recording saved in its place is a header alone.
    device_.SetFileName(Utf8FromPath(folder_ / "empty.wav"));
    device_.Save();
    WaveHeader expected = MakeWaveHeader(kSampleRate, 1, 1);
    EXPECT_EQ(ReadBytes(folder_ / "empty.wav"), Bytes(expected.begin(), expected.end()));
}

// Run with Wine's sound drivers turned off: PLAY and RECORD say that there
// is no sound device, and the device stays stopped.
TEST(WithoutSoundDevice, PlayAndRecordSaySoAndLeaveTheDeviceStopped) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zoka-winmm-no-device";
    std::filesystem::create_directories(folder);
    WriteBytes(folder / "tape.wav", WaveFileOf(Bytes(1000, 151)));
    CountedDevice counted;
    counted.device.SetFileName(Utf8FromPath(folder / "tape.wav"));
    counted.device.Open();
    EXPECT_THROW(counted.device.Play(), NoSoundServerError);
    EXPECT_EQ(counted.device.Mode(), DeviceMode::Stopped);
    EXPECT_THROW(counted.device.StartRecording(), NoSoundServerError);
    EXPECT_EQ(counted.device.Mode(), DeviceMode::Stopped);
    counted.device.Close();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

}  // namespace
}  // namespace zoka::test

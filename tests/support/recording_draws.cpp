/*
 * Draws random test recordings from a seed and a damage category and renders them as WAV images.
 * DrawParameters settles the tape, the encoder speed, the lead-in and the damage; RenderRecording
 * then builds the signal, resizes its lead-ins, applies the damage and, for codec categories,
 * passes the result through external programs. They run in that order on one DrawnRecording, and
 * rendering writes the first take's dropouts back into its settings. The generators are seeded
 * from the seed and mostly the category key as well, so the order of draws is part of a case:
 * adding or moving one changes the values drawn after it.
 */
#include "support/recording_draws.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "conversion/block_fixture.h"
#include "format/tape_block.h"
#include "support/tape_builder.h"

// POSIX leaves this declaration to the program; Run passes it on so that the codecs inherit the
// environment.
extern char** environ;

namespace zoka::test {

namespace {

// Cycle lengths from CycleLengthsFor are divided by this rate to turn samples into seconds.
constexpr double kEncoderRate = 44100.0;

// FNV-1a: a key's number, the same on every system.
std::uint32_t KeyNumber(const std::string& key) {
    // The product wraps modulo 2^32, as unsigned arithmetic guarantees. The cast below keeps
    // characters above 127 from being sign-extended where char is signed, which would change the
    // number between systems.
    std::uint32_t hash = 2166136261u;
    for (const char c : key) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

// The standard fixes the numbers of mt19937 but not how a distribution uses them, so a seed
// repeats its values within one standard library.
double Uniform(std::mt19937& random, double from, double to) {
    return std::uniform_real_distribution<double>(from, to)(random);
}

// Evenly spread over the ratio from `from` to `to`.
double LogUniform(std::mt19937& random, double from, double to) {
    // Both bounds must be above 0 for the logarithm. From 0.02 to 2.5 the middle is the square
    // root of 0.05, about 0.22, so half the draws lie below it; an even spread would put half of
    // them above 1.26.
    return std::exp(Uniform(random, std::log(from), std::log(to)));
}

// Both ends are included.
int Integer(std::mt19937& random, int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); }

bool Chance(std::mt19937& random, double p) { return std::bernoulli_distribution(p)(random); }

template <typename T>
T OneOf(std::mt19937& random, std::initializer_list<T> choices) {
    // The list must hold at least one choice: an empty one would ask for an integer from 0 to -1,
    // which the distribution does not allow.
    return *(choices.begin() + Integer(random, 0, static_cast<int>(choices.size()) - 1));
}

// The kind is drawn once for the whole file: 60 % random bytes, 20 % printable text, 20 % mostly
// zeros, where about one byte in ten is random. An empty file still draws its kind.
Bytes FileData(std::size_t size, std::mt19937& random) {
    Bytes data(size);
    const int kind = Integer(random, 0, 9);
    for (std::uint8_t& byte : data) {
        if (kind < 6) {
            byte = static_cast<std::uint8_t>(random());  // random bytes
        } else if (kind < 8) {
            byte = static_cast<std::uint8_t>(Integer(random, 0x20, 0x7E));  // text
        } else {
            byte = Chance(random, 0.1) ? static_cast<std::uint8_t>(random()) : 0;  // mostly zeros
        }
    }
    return data;
}

// The common draws of every category: level from 2 % of full scale to hot
// recordings clipped at full scale, offset, polarity, rate, sample format
// and channels.
void DrawCommon(Damage& d, std::mt19937& random) {
    // Spread over the ratio, so quiet recordings are as well covered as loud ones: ln 2.5 / ln 125
    // puts about 19 % of the draws above 1, where clipping sets in.
    d.Left.Level = LogUniform(random, 0.02, 2.5);
    d.Left.Offset = Uniform(random, -0.2, 0.2);
    d.Left.Invert = Chance(random, 0.5);
    d.Rate = OneOf<std::uint32_t>(random, {22050, 32000, 44100, 48000, 96000});
    d.Format = OneOf(random, {SampleFormat::Unsigned8, SampleFormat::Signed16, SampleFormat::Signed24,
                              SampleFormat::Signed32, SampleFormat::Float32});
    // The copy must come after the left channel's draws. From here on a change to one channel no
    // longer reaches the other, which is why later steps go through BothChannels.
    if (Chance(random, 0.4)) d.Right = d.Left;
}

// Applies `change` to the left channel and the right one, if any.
template <typename F>
void BothChannels(Damage& d, F change) {
    // The callers draw their values before the call and only assign them in `change`. A draw
    // inside it would give the channels different values and use up more random numbers for stereo
    // than for mono.
    change(d.Left);
    if (d.Right) change(*d.Right);
}

// Noise at `snr` dB, white or pink, or white with 50 Hz hum.
void DrawNoise(Damage& d, std::mt19937& random, double snr) {
    // 0 is white noise, 1 pink and 2 white with hum, each a third of the cases.
    const int colour = Integer(random, 0, 2);
    // Drawn whatever the colour, so the draws that follow do not depend on whether hum is used.
    const double hum = Uniform(random, 0.2, 1.0);
    BothChannels(d, [&](ChannelDamage& c) {
        c.NoiseSnrDb = snr;
        c.Noise = colour == 1 ? NoiseColour::Pink : NoiseColour::White;
        if (colour == 2) c.Hum = hum;
    });
}

void DrawSpeed(Damage& d, std::mt19937& random, double slowest, double fastest) {
    // Spread over the ratio, so slow and fast tapes are equally likely: 0.75 times 1.33 is about
    // 1, so half the draws of that range fall below normal speed.
    d.Speed = LogUniform(random, slowest, fastest);
    d.Wobble = Uniform(random, 0, 0.04);
    d.WobbleHz = Uniform(random, 0.3, 2);
    d.Flutter = Uniform(random, 0, 0.015);
    d.FlutterHz = Uniform(random, 4, 15);
}

void DrawClicks(Damage& d, std::mt19937& random) {
    const double perSecond = Uniform(random, 1, 20);
    const double level = Uniform(random, 0.5, 3);
    const double seconds = Uniform(random, 0.1e-3, 1e-3);
    BothChannels(d, [&](ChannelDamage& c) {
        c.ClicksPerSecond = perSecond;
        c.ClickLevel = level;
        c.ClickSeconds = seconds;
    });
}

void DrawCrackle(Damage& d, std::mt19937& random) {
    const double perSecond = Uniform(random, 0.3, 4);
    const double seconds = Uniform(random, 0.005, 0.05);
    const double density = Uniform(random, 300, 3000);
    const double level = Uniform(random, 0.3, 2);
    BothChannels(d, [&](ChannelDamage& c) {
        c.CracklesPerSecond = perSecond;
        c.CrackleSeconds = seconds;
        c.CrackleDensity = density;
        c.CrackleLevel = level;
    });
}

// Sets only the limits. The times depend on the length of the recording, which is known once
// RenderRecording has the signal; a DropoutsEvery above 0 is what makes it place dropouts.
void DrawDropouts(DrawnRecording& r, std::mt19937& random) {
    r.DropoutsEvery = Uniform(random, 2, 6);
    r.DropoutShortest = 0.01;
    r.DropoutLongest = 0.06;
}

// Codec rows: 16-bit at 44100 or 48000 samples per second, the channels the
// codec takes.
void DrawForCodec(DrawnRecording& r, std::mt19937& random, const LossyCodec& codec) {
    // Replaces the rate, format and channels that DrawCommon drew; its level, offset and polarity
    // stay.
    Damage& d = r.Settings;
    d.Rate = OneOf<std::uint32_t>(random, {44100, 48000});
    d.Format = SampleFormat::Signed16;
    // The coin is tossed only for codecs that take either layout. A stereo codec skips it, and a
    // codec with neither flag becomes mono.
    const bool stereo = codec.Stereo || (codec.EitherChannels && Chance(random, 0.5));
    if (stereo) {
        d.Right = d.Left;
    } else {
        // Needed because DrawCommon may already have made the recording stereo.
        d.Right.reset();
    }
}

// The key of a row seeds its draws through KeyNumber, so renaming a key changes all its
// recordings. The name is only for reading, and the order of the rows does not affect the draws.
std::vector<DrawCategory> MakeCategories() {
    using R = DrawnRecording;
    using M = std::mt19937;
    std::vector<DrawCategory> rows;
    // Rows added this way carry no codec; the codec rows at the end are pushed directly because
    // they need an index.
    auto add = [&](std::string key, std::string name, std::function<void(R&, M&)> apply,
                   DrawSource source = DrawSource::Encoder, bool twoTakes = false) {
        rows.push_back({std::move(key), std::move(name), source, twoTakes, std::nullopt, std::move(apply)});
    };
    add("gentle", "level, offset, polarity, rate and format only", [](R&, M&) {});
    // The ratio is captured by value, since the functions run long after the loop variable is
    // gone.
    for (const int snr : {20, 10, 8, 6}) {
        add("noise-" + std::to_string(snr),
            std::to_string(snr) + " dB SNR: white, pink, or white with 50 Hz hum at 20-100 % of the level",
            [snr](R& r, M& m) { DrawNoise(r.Settings, m, snr); });
    }
    add("noise-6-lowpass", "6 dB SNR (colour drawn), low-pass 4-8 kHz", [](R& r, M& m) {
        DrawNoise(r.Settings, m, 6);
        r.Settings.LowPassHz = Uniform(m, 4000, 8000);
    });
    add("speed", "speed x0.75-x1.33, wow 0-4 % at 0.3-2 Hz, flutter 0-1.5 % at 4-15 Hz",
        [](R& r, M& m) { DrawSpeed(r.Settings, m, 0.75, 1.33); });
    add("duty", "duty cycle 40/60 to 60/40", [](R& r, M& m) { r.Settings.Duty = Uniform(m, 0.4, 0.6); });
    add("head", "playback head: high-pass 50-300 Hz, low-pass 3-8 kHz", [](R& r, M& m) {
        r.Settings.HeadHighPassHz = Uniform(m, 50, 300);
        r.Settings.LowPassHz = Uniform(m, 3000, 8000);
    });
    add("pumping", "gain pumping from 100 % down to 10-60 % at 0.3-3 Hz", [](R& r, M& m) {
        const double lowest = Uniform(m, 0.1, 0.6);
        const double hz = Uniform(m, 0.3, 3);
        BothChannels(r.Settings, [&](ChannelDamage& c) {
            c.PumpLowest = lowest;
            c.PumpHz = hz;
        });
    });
    add("clicks", "clicks of one sign: 1-20 a second, 0.1-1 ms, 0.5-3 times the level",
        [](R& r, M& m) { DrawClicks(r.Settings, m); });
    add("crackle",
        "crackle: 0.3-4 bursts a second, 5-50 ms each, 300-3000 impulses a second of random sign, up to 0.3-2 "
        "times the level",
        [](R& r, M& m) { DrawCrackle(r.Settings, m); });
    // The fixed rate replaces the one DrawCommon drew. The draw has still been made, so the other
    // common values are unaffected.
    add("rate-16k", "16000 Hz", [](R& r, M&) { r.Settings.Rate = 16000; });
    add("rate-11k", "11025 Hz", [](R& r, M&) { r.Settings.Rate = 11025; });
    add("everything",
        "all at once: speed x0.85-x1.18 with wow and flutter, duty 42-58 %, head high-pass 30-200 Hz, low-pass "
        "4-10 kHz, 15-30 dB SNR (colour drawn), AC coupling 5-40 Hz, pumping to 50-100 %, 0-5 clicks and 0-1 "
        "crackle bursts a second",
        [](R& r, M& m) {
            Damage& d = r.Settings;
            DrawSpeed(d, m, 0.85, 1.18);
            d.Duty = Uniform(m, 0.42, 0.58);
            d.HeadHighPassHz = Uniform(m, 30, 200);
            d.LowPassHz = Uniform(m, 4000, 10000);
            DrawNoise(d, m, Uniform(m, 15, 30));
            // These two calls supply the levels, lengths and density. Their rates, up to 20 clicks
            // and 4 bursts a second, are then overwritten by the lower ones drawn below, so the
            // final BothChannels must stay after them.
            DrawClicks(d, m);
            DrawCrackle(d, m);
            const double coupling = Uniform(m, 5, 40);
            const double pump = Uniform(m, 0.5, 1);
            const double clicks = Uniform(m, 0, 5);
            const double crackles = Uniform(m, 0, 1);
            BothChannels(d, [&](ChannelDamage& c) {
                c.HighPassHz = coupling;
                c.PumpLowest = pump;
                c.ClicksPerSecond = clicks;
                c.CracklesPerSecond = crackles;
            });
        });
    add("dropouts-one-take", "10-60 ms dropouts to 0-5 %, one every 2-6 s on average, one take", DrawDropouts);
    // Uses the same limits as the row above, but under another key, so the same seed places its
    // dropouts elsewhere.
    add("dropouts-two-takes", "10-60 ms dropouts to 0-5 %, one every 2-6 s on average, two takes merged",
        DrawDropouts, DrawSource::Encoder, true);
    add("fast", "computer's fast rate: level, offset, polarity, rate and format only", [](R&, M&) {},
        DrawSource::FastRate);
    add("fast-noise-10", "fast rate, 10 dB SNR (colour drawn)", [](R& r, M& m) { DrawNoise(r.Settings, m, 10); },
        DrawSource::FastRate);
    add("fast-speed", "fast rate, speed x0.9-x1.11, wow 0-4 %, flutter 0-1.5 %",
        [](R& r, M& m) { DrawSpeed(r.Settings, m, 0.9, 1.11); }, DrawSource::FastRate);
    add("fast-clicks", "fast rate, clicks as in \"clicks\"", [](R& r, M& m) { DrawClicks(r.Settings, m); },
        DrawSource::FastRate);
    add("fast-dropouts-two-takes", "fast rate, dropouts as in \"dropouts\", two takes merged", DrawDropouts,
        DrawSource::FastRate, true);
    const std::vector<LossyCodec>& codecs = LossyCodecs();
    // Matched to LossyCodecs by position: a codec added, removed or moved there needs the same
    // change here, and there must be a key for each codec.
    const char* keys[] = {"mp3-128-mono", "mp3-128-joint", "mp3-64-mono", "mp3-64-joint",
                          "vorbis-q3",    "vorbis-q0",     "opus-64",     "opus-24"};
    for (std::size_t i = 0; i < codecs.size(); ++i) {
        // The functions keep a reference to the codec. It stays valid because the list is a static
        // that is never changed.
        const LossyCodec& codec = codecs[i];
        rows.push_back({keys[i], codec.Name + ", 16-bit at 44100 or 48000 Hz, otherwise as \"gentle\"",
                        DrawSource::Encoder, false, i,
                        [&codec](R& r, M& m) { DrawForCodec(r, m, codec); }});
    }
    return rows;
}

// Every run of at least 200 lead cycles.
struct LeadIn {
    std::size_t First, End;  // runs of whole cycles
};

// The tolerance of 1 ns absorbs rounding in the lengths, while one sample at 44100 Hz is about
// 22.7 us, so runs that differ by a sample do not match.
bool SameRun(const SignalRun& a, const SignalRun& b) {
    return a.Level == b.Level && std::abs(a.Seconds - b.Seconds) <= 1e-9;
}

std::string JoinNumbers(const std::vector<std::size_t>& numbers) {
    std::string text;
    for (const std::size_t n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

// snprintf cuts the text at 31 characters rather than overrunning the buffer. Fixed(12.34, 1)
// gives "12.3".
std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Looks for the program without starting it. An unset PATH falls back to the usual system folders.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry in PATH stands for the current folder.
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        struct stat info {};
        // Folders often have the execute bit too, so the candidate must also be a regular file;
        // stat follows symbolic links.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// A private folder, removed with everything in it.
class PrivateFolder {
public:
    PrivateFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zoka-codec-XXXXXX").string();
        // mkdtemp replaces the X characters in place and creates the folder for this user alone.
        // On failure path_ stays empty, which callers must check.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~PrivateFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    // A copy would remove the folder while the other object still used it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs `arguments` (the program first, found on PATH) with no input and its
// output and errors into `log`; "" when it exits with status 0.
std::string Run(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that tries to read input gets end of file at once instead of waiting on the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending keeps the encoder's lines when the decoder writes to the same log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in order, so the log must be open as descriptor 1 before 2 is made a copy of
    // it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    // The spawn interface wants char* but does not change the strings. The pointers borrow from
    // `arguments`, which outlives the call, and the list must end with a null pointer.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself rather than setting errno.
    if (started != 0) return arguments[0] + ": " + std::strerror(started);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        // A signal can interrupt the wait; the child is still running then, so the wait is
        // repeated.
        if (errno != EINTR) return arguments[0] + ": " + std::strerror(errno);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    // The last line that is not empty becomes the reason, giving a text such as "lame failed (exit
    // status 1): ..." with that line at the end.
    std::ifstream in(log);
    std::string last, line;
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return arguments[0] + " failed (" +
           (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : std::string("killed")) +
           ")" + (last.empty() ? "" : ": " + last);
}

// A standard WAV header holds the sample rate in the four bytes from 24 on, hence the 28 bytes
// needed; shorter input gives 0. The bytes are taken in the machine's own order, which matches the
// file on little-endian systems.
std::uint32_t RateOf(const Bytes& wave) {
    std::uint32_t rate = 0;
    if (wave.size() >= 28) std::memcpy(&rate, wave.data() + 24, 4);
    return rate;
}

}  // namespace

DrawnTape DrawTape(std::uint32_t seed) {
    // The category plays no part here, so one seed gives the same tape in every category and their
    // results can be compared. The constant separates this stream from the one for speed and
    // lead-in.
    std::mt19937 random(seed ^ 0x7a9e0f11u);
    DrawnTape tape;
    const int files = Integer(random, 1, 4);
    for (int f = 0; f < files; ++f) {
        std::size_t size = 0;
        // Of 20 kinds, 2 are empty files (10 %), 10 have up to 2048 bytes (50 %), 4 fill exactly
        // one data block (20 %) and 4 have 4097 to 9000 bytes (20 %).
        const int kind = Integer(random, 0, 19);
        if (kind < 2) {
            size = 0;
        } else if (kind < 12) {
            size = static_cast<std::size_t>(Integer(random, 1, 2048));
        } else if (kind < 16) {
            size = kDataBlockLength;
        } else {
            size = static_cast<std::size_t>(Integer(random, 4097, 9000));
        }
        std::string name(static_cast<std::size_t>(Integer(random, 1, 16)), ' ');
        for (char& c : name) c = static_cast<char>(Integer(random, 0x20, 0x7E));
        tape.Blocks.push_back(HeaderBlock(name));
        const Bytes data = FileData(size, random);
        // An empty file gets its header and no data block. The last block holds the remainder, and
        // a size that is an exact multiple of the block length adds no empty block after it.
        for (std::size_t from = 0; from < size; from += kDataBlockLength) {
            const std::size_t length = std::min(kDataBlockLength, size - from);
            tape.Blocks.push_back(DataBlock(Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                                                  data.begin() + static_cast<std::ptrdiff_t>(from + length))));
        }
        tape.Sizes.push_back(size);
    }
    tape.File = TapeOfBlocks(tape.Blocks);
    // The block count includes the header blocks.
    tape.Description = std::to_string(files) + (files == 1 ? " file (" : " files (") + JoinNumbers(tape.Sizes) +
                       " bytes), " + std::to_string(tape.Blocks.size()) + " blocks";
    return tape;
}

// Gives each lead-in of the signal the same number of cycles by repeating its first cycle;
// everything else is copied unchanged. Shorter stretches of lead cycles do not count as lead-ins.
TapeSignal WithLeadCycles(const TapeSignal& signal, double leadCycleSeconds, std::int32_t cycles) {
    constexpr std::size_t kShortestLeadIn = 400;  // runs: 200 cycles
    // Only the sum of the two halves is compared, within 1 %, so halves of unequal length still
    // pass. For a cycle of 1 ms, sums from 0.99 to 1.01 ms are accepted.
    auto isLeadCycle = [&](std::size_t i) {
        return i + 1 < signal.size() && signal[i].Level != signal[i + 1].Level &&
               std::abs(signal[i].Seconds + signal[i + 1].Seconds - leadCycleSeconds) <= 0.01 * leadCycleSeconds;
    };
    TapeSignal out;
    out.reserve(signal.size());
    std::size_t i = 0;
    while (i < signal.size()) {
        // A stretch of equal cycles from i on.
        std::size_t end = i;
        if (isLeadCycle(i)) {
            // Later cycles are compared with the first one half by half, not with the nominal
            // length, so the stretch ends at the first half that differs.
            end = i + 2;
            while (end + 1 < signal.size() && SameRun(signal[end], signal[i]) && SameRun(signal[end + 1], signal[i + 1]))
                end += 2;
        }
        if (end - i >= kShortestLeadIn) {
            // A lead-in after a gap at the level of its first half begins
            // inside the gap's run: that half and the half after the
            // stretch are one more cycle.
            const bool halfBefore = i > 0 && signal[i - 1].Level == signal[i + 1].Level;
            // With 1000 cycles wanted, 999 are written when the halves on either side make up one
            // more, and 1000 when the lead-in opens the signal.
            for (std::int32_t c = halfBefore ? 1 : 0; c < cycles; ++c) {
                out.push_back(signal[i]);
                out.push_back(signal[i + 1]);
            }
            // The half after the stretch is not skipped; the next pass handles it.
            i = end;
        } else {
            // Advances by a single run, not a whole cycle, because a lead-in may begin at the very
            // next run.
            out.push_back(signal[i]);
            ++i;
        }
    }
    return out;
}

const std::vector<LossyCodec>& LossyCodecs() {
    // Built once and never changed: categories keep references into it and indexes to it. The two
    // flags that end a row tell DrawForCodec the channels: stereo, then either layout, with both
    // false for mono.
    static const std::vector<LossyCodec> codecs{
        {"MP3 128 kbit/s, mono", "lame", "lame", ".mp3", {"--silent", "-b", "128", "-m", "m"}, false, false},
        {"MP3 128 kbit/s, joint stereo", "lame", "lame", ".mp3", {"--silent", "-b", "128", "-m", "j"}, true, false},
        {"MP3 64 kbit/s, mono", "lame", "lame", ".mp3", {"--silent", "-b", "64", "-m", "m"}, false, false},
        {"MP3 64 kbit/s, joint stereo", "lame", "lame", ".mp3", {"--silent", "-b", "64", "-m", "j"}, true, false},
        {"Ogg Vorbis q3, mono or stereo", "oggenc", "oggdec", ".ogg", {"-Q", "-q", "3"}, false, true},
        {"Ogg Vorbis q0, mono or stereo", "oggenc", "oggdec", ".ogg", {"-Q", "-q", "0"}, false, true},
        {"Opus 64 kbit/s, mono or stereo", "opusenc", "opusdec", ".opus", {"--quiet", "--bitrate", "64"}, false, true},
        {"Opus 24 kbit/s, mono or stereo", "opusenc", "opusdec", ".opus", {"--quiet", "--bitrate", "24"}, false, true},
    };
    return codecs;
}

// Checks the encoder first and names only the first program not found; "" means both are there.
std::string MissingCodecProgram(const LossyCodec& codec) {
    for (const std::string& program : {codec.Encoder, codec.Decoder}) {
        if (!OnPath(program)) return program;
    }
    return "";
}

// Returns the decoded WAV file, or nothing with the reason in `problem`. On success `problem` is
// left empty.
std::optional<Bytes> CodecRoundTrip(const Bytes& wave, const LossyCodec& codec, std::string& problem) {
    const std::string missing = MissingCodecProgram(codec);
    if (!missing.empty()) {
        problem = missing + " is not installed";
        return std::nullopt;
    }
    // Lives until the function returns, so the result has to be read into memory before then;
    // early returns clean up as well.
    PrivateFolder folder;
    if (folder.Path().empty()) {
        problem = std::string("no temporary folder: ") + std::strerror(errno);
        return std::nullopt;
    }
    const std::filesystem::path input = folder.Path() / "in.wav";
    const std::filesystem::path encoded = folder.Path() / ("coded" + codec.Extension);
    const std::filesystem::path output = folder.Path() / "out.wav";
    const std::filesystem::path log = folder.Path() / "log";
    WriteFile(input, wave);
    std::vector<std::string> encode{codec.Encoder};
    encode.insert(encode.end(), codec.EncodeOptions.begin(), codec.EncodeOptions.end());
    std::vector<std::string> decode{codec.Decoder};
    // The programs take their files differently: lame wants input then output and decodes with the
    // same program, while the Ogg tools name the output with -o.
    if (codec.Encoder == "lame") {
        encode.insert(encode.end(), {input.string(), encoded.string()});
        decode.insert(decode.end(), {"--silent", "--decode", encoded.string(), output.string()});
    } else if (codec.Encoder == "oggenc") {
        encode.insert(encode.end(), {"-o", encoded.string(), input.string()});
        decode.insert(decode.end(), {"-Q", "-o", output.string(), encoded.string()});
    } else {
        // Opus has no 44100 Hz mode and works at 48000 Hz inside, so the decoder is told to write
        // at the rate of the original recording.
        encode.insert(encode.end(), {input.string(), encoded.string()});
        decode.insert(decode.end(),
                      {"--quiet", "--rate", std::to_string(RateOf(wave)), encoded.string(), output.string()});
    }
    problem = Run(encode, log);
    // Decoding is tried only after the encoder has succeeded; otherwise its error would replace
    // the real cause.
    if (problem.empty()) problem = Run(decode, log);
    if (!problem.empty()) return std::nullopt;
    Bytes decoded = ReadFile(output);
    // 44 bytes is the size of a plain PCM WAV header, so anything shorter cannot hold a recording.
    if (decoded.size() < 44) {
        problem = codec.Decoder + " wrote no WAV file";
        return std::nullopt;
    }
    return decoded;
}

const std::vector<DrawCategory>& DrawCategories() {
    // Built on first use and kept for the life of the program, so pointers from FindCategory stay
    // valid.
    static const std::vector<DrawCategory> categories = MakeCategories();
    return categories;
}

// Gives null when no category has the key.
const DrawCategory* FindCategory(const std::string& key) {
    for (const DrawCategory& category : DrawCategories()) {
        if (category.Key == key) return &category;
    }
    return nullptr;
}

// Names the rate, format, channels and level in each case, and other settings only where they
// differ from doing nothing. Channel values come from the left channel alone, since the draws here
// treat both alike. A mono recording at level 0.5 without other damage reads as its rate and
// format, "mono, level 50.0 %".
std::string DescribeDamage(const Damage& d) {
    std::vector<std::string> parts;
    parts.push_back(std::to_string(d.Rate) + " Hz " + FormatName(d.Format) + (d.Right ? " stereo" : " mono"));
    const ChannelDamage& c = d.Left;
    parts.push_back("level " + Fixed(100 * c.Level, 1) + " %" + (c.Level > 1 ? " (clipped)" : ""));
    if (c.Offset != 0) parts.push_back("offset " + Fixed(100 * c.Offset, 1) + " %");
    if (c.Invert) parts.push_back("inverted");
    if (d.Speed != 1) parts.push_back("speed x" + Fixed(d.Speed, 3));
    if (d.Wobble != 0) parts.push_back("wow " + Fixed(100 * d.Wobble, 2) + " % at " + Fixed(d.WobbleHz, 2) + " Hz");
    if (d.Flutter != 0)
        parts.push_back("flutter " + Fixed(100 * d.Flutter, 2) + " % at " + Fixed(d.FlutterHz, 1) + " Hz");
    if (d.Duty != 0.5) parts.push_back("duty " + Fixed(100 * d.Duty, 1) + " %");
    if (d.HeadHighPassHz > 0) parts.push_back("head high-pass " + Fixed(d.HeadHighPassHz, 0) + " Hz");
    if (d.LowPassHz > 0) parts.push_back("low-pass " + Fixed(d.LowPassHz, 0) + " Hz");
    if (c.NoiseSnrDb) {
        parts.push_back(std::string(c.Noise == NoiseColour::Pink ? "pink" : "white") + " noise " +
                        Fixed(*c.NoiseSnrDb, 1) + " dB SNR");
    }
    if (c.Hum != 0) parts.push_back("hum " + Fixed(100 * c.Hum, 0) + " %");
    if (c.ClicksPerSecond > 0) {
        parts.push_back(Fixed(c.ClicksPerSecond, 1) + " clicks/s of " + Fixed(1000 * c.ClickSeconds, 2) + " ms at x" +
                        Fixed(c.ClickLevel, 2));
    }
    if (c.CracklesPerSecond > 0) {
        parts.push_back(Fixed(c.CracklesPerSecond, 2) + " crackle bursts/s of " + Fixed(1000 * c.CrackleSeconds, 0) +
                        " ms, " + Fixed(c.CrackleDensity, 0) + " impulses/s up to x" + Fixed(c.CrackleLevel, 2));
    }
    if (c.PumpLowest != 1) parts.push_back("pumping to " + Fixed(100 * c.PumpLowest, 0) + " % at " + Fixed(c.PumpHz, 2) + " Hz");
    if (c.HighPassHz > 0) parts.push_back("AC coupling " + Fixed(c.HighPassHz, 1) + " Hz");
    // Filled in by RenderRecording, so a description made before rendering does not mention
    // dropouts.
    if (!c.Dropouts.empty()) {
        parts.push_back(std::to_string(c.Dropouts.size()) + " dropouts to " + Fixed(100 * c.DropoutLevel, 1) + " %");
    }
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// A codec failure shows up at the end, after the damage.
std::string DrawnRecording::Description() const {
    return Tape.Description + "; " + SignalSource + ", lead-in " + std::to_string(LeadCycles) + " cycles; " +
           DescribeDamage(Settings) + (Problem.empty() ? "" : "; " + Problem);
}

DrawnRecording DrawParameters(const DrawCategory& category, std::uint32_t seed) {
    DrawnRecording r;
    r.Tape = DrawTape(seed);
    // The encoder speed and the lead-in follow the seed alone.
    std::mt19937 tapeRandom(seed ^ 0x3c6ef372u);
    // Drawn for fast-rate categories too, though they do not use it, so the lead-in drawn next is
    // the same for a seed in every category.
    r.Speed = OneOf(tapeRandom, {TapeSpeed::Half, TapeSpeed::Normal, TapeSpeed::Max});
    r.LeadCycles = Integer(tapeRandom, 1000, 8000);
    if (category.Source == DrawSource::FastRate) {
        r.SignalSource = "fast rate";
    } else {
        r.SignalSource = r.Speed == TapeSpeed::Half     ? "Half speed"
                         : r.Speed == TapeSpeed::Normal ? "Normal speed"
                                                        : "Max speed";
    }

    // Mixing the seed with the key gives each category its own stream, and neighbouring seeds get
    // unrelated starting states.
    std::seed_seq sequence{seed, KeyNumber(category.Key)};
    std::mt19937 random(sequence);
    Damage& d = r.Settings;
    DrawCommon(d, random);
    // The multiplication comes before the exclusive or and wraps modulo 2^32. The multiplier is
    // odd, so within a category different seeds never share a damage seed.
    d.Seed = seed * 2654435761u ^ KeyNumber(category.Key);
    // Runs after the common draws because categories overwrite some of them, such as the rate.
    category.Apply(r, random);
    // Gives the dropouts a generator of their own. RenderRecording restarts it on each call, so
    // rendering the same parameters again places the same dropouts.
    r.DropoutSeed = static_cast<std::uint32_t>(random());
    return r;
}

void RenderRecording(DrawnRecording& r, const DrawCategory& category) {
    TapeSignal signal;
    double leadSeconds = 0;
    if (category.Source == DrawSource::FastRate) {
        signal = FastRateSignal(r.Tape.File);
        // The fast rate keeps the lead-in of Normal speed, so its cycles are recognised by that
        // length.
        leadSeconds = CycleLengthsFor(TapeSpeed::Normal).Lead / kEncoderRate;
    } else {
        signal = SignalOfSamples(EncodedSignal(r.Tape.File, r.Speed));
        leadSeconds = CycleLengthsFor(r.Speed).Lead / kEncoderRate;
    }
    signal = WithLeadCycles(signal, leadSeconds, r.LeadCycles);

    Damage& d = r.Settings;
    double seconds = 0;
    for (const SignalRun& run : signal) seconds += run.Seconds;
    // Dropouts are timed in the finished recording: at speed 1.25, 100 s of signal last 80 s, and
    // they are spread over those 80.
    seconds /= d.Speed;
    std::mt19937 random(r.DropoutSeed);
    const int takes = category.TwoTakes ? 2 : 1;
    // Works on a copy, so the second take's dropouts and seed do not end up in the settings.
    Damage take = d;
    r.Waves.clear();
    for (int t = 0; t < takes; ++t) {
        if (r.DropoutsEvery > 0) {
            take.Left.Dropouts.clear();
            take.Left.DropoutLevel = Uniform(random, 0, 0.05);
            // Exponential gaps make dropouts equally likely at any moment. With a mean of 4 s, a
            // recording of 120 s gets about 30. Gaps run from start to start.
            std::exponential_distribution<double> gap(1 / r.DropoutsEvery);
            for (double at = gap(random); at < seconds; at += gap(random)) {
                const double length = Uniform(random, r.DropoutShortest, r.DropoutLongest);
                take.Left.Dropouts.emplace_back(at, at + length);
            }
            if (take.Right) {
                // A dropout belongs to the tape, so it hits both channels at the same time and to
                // the same depth.
                take.Right->Dropouts = take.Left.Dropouts;
                take.Right->DropoutLevel = take.Left.DropoutLevel;
            }
            // Keeps the first take's dropouts for the description.
            if (t == 0) d = take;
        }
        r.Waves.push_back(MakeRecording(signal, take));
        // The second take gets other noise and clicks from the same settings, as a second playing
        // of one tape would.
        ++take.Seed;
    }
    // Only the first recording is coded; codec categories have a single take. If a program is
    // missing or fails, Waves ends up empty and Problem holds the reason, so callers must check
    // before using a recording.
    if (category.Codec) {
        const LossyCodec& codec = LossyCodecs().at(*category.Codec);
        std::optional<Bytes> decoded = CodecRoundTrip(r.Waves.front(), codec, r.Problem);
        r.Waves.clear();
        if (decoded) r.Waves.push_back(std::move(*decoded));
    }
}

DrawnRecording DrawRecording(const DrawCategory& category, std::uint32_t seed) {
    DrawnRecording r = DrawParameters(category, seed);
    RenderRecording(r, category);
    return r;
}

}  // namespace zoka::test

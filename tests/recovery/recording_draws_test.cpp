// The random draws of the recovery table: the same draw every run, tapes
// that hold what they claim, noise and crackle of the kind they are called,
// and the codecs' round trip through the real tools.
#include "support/recording_draws.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "format/block_check.h"
#include "format/tape_block.h"
#include "format/tape_format.h"
#include "format/wave_reader.h"
#include "signal/robust_decoder.h"
#include "support/tape_builder.h"

namespace zoka {
namespace {

using test::Bytes;

// The samples of a mono or stereo WAV file image, left channel.
std::vector<float> LeftChannel(const Bytes& wave) {
    WaveReader reader = WaveReader::FromMemory(wave);
    EXPECT_TRUE(reader.Valid()) << reader.Problem();
    std::vector<float> left(reader.Layout().Frames);
    std::vector<float> right(reader.Layout().Channels == 2 ? left.size() : 0);
    reader.Read(0, left, right);
    return left;
}

TEST(DrawTapeTest, EachSeedGivesItsOwnTapeEveryTime) {
    std::set<Bytes> tapes;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        const test::DrawnTape tape = test::DrawTape(seed);
        EXPECT_EQ(test::DrawTape(seed).File, tape.File) << "seed " << seed;
        tapes.insert(tape.File);
    }
    EXPECT_EQ(tapes.size(), 30u);
}

// Every drawn tape parses into its blocks, each a valid block; its files
// are a header and data blocks holding the file's size; and over many
// draws the tapes have the sizes the draw promises.
TEST(DrawTapeTest, TapesParseAndCoverTheirSizes) {
    std::set<std::size_t> fileCounts;
    bool emptyFile = false, fullBlock = false, severalBlocks = false;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const test::DrawnTape tape = test::DrawTape(seed);
        const TapeFormat parsed = TapeFormat::Parse(tape.File);
        ASSERT_EQ(parsed.BlockCount(), static_cast<std::int32_t>(tape.Blocks.size()));
        EXPECT_LE(tape.Blocks.size(), kMaxBlocks);
        EXPECT_EQ(test::BlocksOf(tape.File), tape.Blocks);
        // Walk the files: a header, then data blocks up to the next header.
        std::vector<std::size_t> sizes;
        for (const Bytes& block : tape.Blocks) {
            EXPECT_TRUE(CheckBlock(block).Good());
            const TapeBlock view(block);
            if (view.IsHeader()) {
                sizes.push_back(0);
                continue;
            }
            ASSERT_FALSE(sizes.empty()) << "a data block before any header";
            const std::size_t chunks = *view.Kind();
            std::size_t bytes = 0;
            for (std::size_t k = 0; k < chunks; ++k) {
                bytes += block[kFirstChunkOffset + kChunkStride * k] == 0 ? 256 : block[kFirstChunkOffset + kChunkStride * k];
            }
            sizes.back() += bytes;
            fullBlock = fullBlock || chunks == kMaxDataBlockChunks;
            if (sizes.back() > kDataBlockLength) severalBlocks = true;
        }
        EXPECT_EQ(sizes, tape.Sizes);
        for (const std::size_t size : sizes) emptyFile = emptyFile || size == 0;
        fileCounts.insert(sizes.size());
    }
    EXPECT_EQ(fileCounts, (std::set<std::size_t>{1, 2, 3, 4}));
    EXPECT_TRUE(emptyFile);
    EXPECT_TRUE(fullBlock);
    EXPECT_TRUE(severalBlocks);
}

// Lead-ins cut short or made longer keep the rest of the signal: the
// length changes by the lead cycles alone, and the blocks still read.
TEST(WithLeadCyclesTest, ChangesOnlyTheLeadIns) {
    const test::DrawnTape tape = test::DrawTape(3);
    const test::TapeSignal signal = test::SignalOfSamples(test::EncodedSignal(tape.File, TapeSpeed::Normal));
    const double lead = CycleLengthsFor(TapeSpeed::Normal).Lead / 44100.0;
    auto seconds = [](const test::TapeSignal& s) {
        double sum = 0;
        for (const test::SignalRun& run : s) sum += run.Seconds;
        return sum;
    };
    for (const std::int32_t cycles : {1000, 8000}) {
        SCOPED_TRACE(std::to_string(cycles) + " lead cycles");
        const test::TapeSignal changed = test::WithLeadCycles(signal, lead, cycles);
        const double expected =
            seconds(signal) + static_cast<double>(tape.Blocks.size()) * (cycles - kLeadCycles) * lead;
        EXPECT_NEAR(seconds(changed), expected, 1e-6);
        test::Damage damage;
        const Bytes wave = test::MakeRecording(changed, damage);
        WaveReader reader = WaveReader::FromMemory(wave);
        const RecoveredTape recovered = RecoverBlocks(reader, 1);
        ASSERT_EQ(recovered.Blocks.size(), tape.Blocks.size());
        for (std::size_t i = 0; i < tape.Blocks.size(); ++i) EXPECT_EQ(recovered.Blocks[i].Bytes, tape.Blocks[i]);
    }
}

// Noise alone on a silent tape: its power is the one asked for, and its
// colour shows in how much a sample differs from the one before (white:
// twice the power; pink, mostly low frequencies: a small share of it).
struct NoiseCase {
    const char* name;
    test::NoiseColour colour;
    double lowestDifference, highestDifference;
};

class NoiseColourTest : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseColourTest, HasItsPowerAndColour) {
    test::Damage damage;
    damage.Format = test::SampleFormat::Float32;
    damage.Left.Level = 0.25;
    damage.Left.NoiseSnrDb = 0;
    damage.Left.Noise = GetParam().colour;
    const std::vector<float> noise = LeftChannel(test::MakeRecording(test::TapeSignal{{4.0, 0.0}}, damage));
    ASSERT_GT(noise.size(), 100000u);
    double power = 0, difference = 0;
    for (std::size_t i = 1; i < noise.size(); ++i) {
        power += double{noise[i]} * noise[i];
        difference += (double{noise[i]} - noise[i - 1]) * (double{noise[i]} - noise[i - 1]);
    }
    EXPECT_NEAR(std::sqrt(power / static_cast<double>(noise.size() - 1)), 0.25, 0.25 * 0.03);
    const double ratio = difference / power;
    EXPECT_GE(ratio, GetParam().lowestDifference);
    EXPECT_LE(ratio, GetParam().highestDifference);
}

INSTANTIATE_TEST_SUITE_P(Colours, NoiseColourTest,
                         ::testing::Values(NoiseCase{"white", test::NoiseColour::White, 1.9, 2.1},
                                           NoiseCase{"pink", test::NoiseColour::Pink, 0.0, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Crackle on a silent tape: every impulse lies in a burst no longer than
// asked for, and the bursts hold impulses of both signs.
TEST(CrackleTest, BurstsOfImpulsesOfBothSigns) {
    test::Damage damage;
    damage.Format = test::SampleFormat::Float32;
    damage.Left.Level = 0.25;
    damage.Left.CracklesPerSecond = 1;
    damage.Left.CrackleSeconds = 0.005;
    damage.Left.CrackleDensity = 5000;
    const std::vector<float> crackle = LeftChannel(test::MakeRecording(test::TapeSignal{{20.0, 0.0}}, damage));
    // A burst: nonzero samples with less than 2 ms between them.
    struct Burst {
        std::size_t first = 0, last = 0;
        bool positive = false, negative = false;
    };
    std::vector<Burst> bursts;
    for (std::size_t i = 0; i < crackle.size(); ++i) {
        if (crackle[i] == 0) continue;
        if (bursts.empty() || i - bursts.back().last > 88) bursts.push_back({i, i});
        bursts.back().last = i;
        (crackle[i] > 0 ? bursts.back().positive : bursts.back().negative) = true;
    }
    ASSERT_GE(bursts.size(), 8u);
    EXPECT_LE(bursts.size(), 40u);
    std::size_t mixed = 0;
    for (const Burst& burst : bursts) {
        // 5 ms and the longest impulse, 0.2 ms: 220 and 9 samples.
        EXPECT_LE(burst.last - burst.first, 229u);
        mixed += burst.positive && burst.negative ? 1 : 0;
    }
    EXPECT_GE(mixed * 10, bursts.size() * 9);
}

TEST(DrawCategoriesTest, EachHasAKeyOfItsOwn) {
    std::set<std::string> keys;
    for (const test::DrawCategory& category : test::DrawCategories()) {
        EXPECT_TRUE(keys.insert(category.Key).second) << category.Key;
        EXPECT_EQ(test::FindCategory(category.Key), &category);
    }
    EXPECT_EQ(test::FindCategory("no such row"), nullptr);
}

// A draw is the same every time; the next seed's is another; every
// category of one seed plays the same tape; the file is what the draw says.
class DrawRecordingTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DrawRecordingTest, IsTheSameEveryRun) {
    const test::DrawCategory* category = test::FindCategory(GetParam());
    ASSERT_NE(category, nullptr);
    const test::DrawnRecording first = test::DrawRecording(*category, 5);
    const test::DrawnRecording again = test::DrawRecording(*category, 5);
    const test::DrawnRecording next = test::DrawRecording(*category, 6);
    ASSERT_FALSE(first.Waves.empty());
    EXPECT_EQ(first.Waves, again.Waves);
    EXPECT_EQ(first.Description(), again.Description());
    EXPECT_NE(first.Waves, next.Waves);
    EXPECT_EQ(first.Tape.File, test::DrawTape(5).File);
    EXPECT_EQ(first.Waves.size(), category->TwoTakes ? 2u : 1u);
    for (const Bytes& wave : first.Waves) {
        WaveReader reader = WaveReader::FromMemory(wave);
        ASSERT_TRUE(reader.Valid()) << reader.Problem();
        EXPECT_EQ(reader.Layout().SampleRate, first.Settings.Rate);
        EXPECT_EQ(reader.Layout().Channels, first.Settings.Right ? 2 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Categories, DrawRecordingTest,
                         ::testing::Values("gentle", "noise-6", "crackle", "everything", "dropouts-two-takes",
                                           "fast-speed"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

// Over many seeds the common draws reach both ends of their ranges: quiet
// and clipped levels, both polarities, every sample format, mono and
// stereo, every encoder speed, short and long lead-ins.
TEST(DrawParametersTest, CoverTheirRanges) {
    const test::DrawCategory& gentle = *test::FindCategory("gentle");
    bool quiet = false, hot = false, inverted = false, upright = false, mono = false, stereo = false;
    bool shortLead = false, longLead = false;
    std::set<test::SampleFormat> formats;
    std::set<TapeSpeed> speeds;
    std::set<std::uint32_t> rates;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        const test::DrawnRecording r = test::DrawParameters(gentle, seed);
        EXPECT_TRUE(r.Waves.empty());
        const test::ChannelDamage& c = r.Settings.Left;
        quiet = quiet || c.Level < 0.04;
        hot = hot || c.Level > 1.5;
        (c.Invert ? inverted : upright) = true;
        (r.Settings.Right ? stereo : mono) = true;
        shortLead = shortLead || r.LeadCycles < 2000;
        longLead = longLead || r.LeadCycles > 7000;
        formats.insert(r.Settings.Format);
        speeds.insert(r.Speed);
        rates.insert(r.Settings.Rate);
        EXPECT_GE(c.Level, 0.02);
        EXPECT_LE(c.Level, 2.5);
        EXPECT_LE(std::abs(c.Offset), 0.2);
    }
    EXPECT_TRUE(quiet && hot && inverted && upright && mono && stereo && shortLead && longLead);
    EXPECT_EQ(formats.size(), 5u);
    EXPECT_EQ(speeds.size(), 3u);
    EXPECT_EQ(rates, (std::set<std::uint32_t>{22050, 32000, 44100, 48000, 96000}));
}

// Each codec through its real tools: a WAV file of the same length (within
// a codec frame and its delay), the same channels, and the signal still
// there at about its level; the temporary folder is gone afterwards.
class CodecRoundTripTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CodecRoundTripTest, GivesTheRecordingBack) {
    const test::LossyCodec& codec = test::LossyCodecs().at(GetParam());
    const std::string missing = test::MissingCodecProgram(codec);
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
    test::TempTree temp;
    const char* oldTemp = std::getenv("TMPDIR");
    const std::string restore = oldTemp != nullptr ? oldTemp : "";
    ::setenv("TMPDIR", temp.Root().c_str(), 1);

    const test::DrawnTape tape = test::DrawTape(1);
    test::Damage damage;
    damage.Format = test::SampleFormat::Signed16;
    damage.Rate = 48000;
    if (codec.Stereo) damage.Right = damage.Left;
    test::TapeSignal signal = test::SignalOfSamples(test::EncodedSignal(tape.File, TapeSpeed::Max));
    signal.resize(std::min<std::size_t>(signal.size(), 20000));
    const Bytes wave = test::MakeRecording(signal, damage);
    std::string problem;
    const std::optional<Bytes> decoded = test::CodecRoundTrip(wave, codec, problem);

    if (oldTemp != nullptr) {
        ::setenv("TMPDIR", restore.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ASSERT_TRUE(decoded.has_value()) << problem;
    EXPECT_TRUE(std::filesystem::is_empty(temp.Root()));
    WaveReader in = WaveReader::FromMemory(wave);
    WaveReader out = WaveReader::FromMemory(*decoded);
    ASSERT_TRUE(out.Valid()) << out.Problem();
    EXPECT_EQ(out.Layout().Channels, in.Layout().Channels);
    EXPECT_NEAR(out.Layout().Seconds(), in.Layout().Seconds(), 0.07);
    auto rms = [](const std::vector<float>& samples) {
        double sum = 0;
        for (const float x : samples) sum += double{x} * x;
        return std::sqrt(sum / static_cast<double>(samples.size()));
    };
    // The square wave loses some of its harmonics, not its level.
    EXPECT_GT(rms(LeftChannel(*decoded)), 0.6 * rms(LeftChannel(wave)));
    EXPECT_LT(rms(LeftChannel(*decoded)), 1.2 * rms(LeftChannel(wave)));
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecRoundTripTest, ::testing::Range<std::size_t>(0, test::LossyCodecs().size()),
                         [](const auto& info) {
                             std::string name = test::LossyCodecs().at(info.param).Name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace zoka

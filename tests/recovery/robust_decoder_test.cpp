// The robust decoder on recordings made by the encoder and then damaged
// the ways sound cards and cassettes damage them.
#include "signal/robust_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "recordings.h"
#include "signal/encoder.h"

namespace zoka {
namespace {

using test::Bytes;
using test::ChannelDamage;
using test::Damage;
using test::SampleFormat;

Damage With(const std::function<void(Damage&)>& change) {
    Damage damage;
    change(damage);
    return damage;
}

struct DamageCase {
    std::string name;
    Damage damage;
};

// Each kind of damage alone (and a few that come together), at each speed
// of the encoder.
std::vector<DamageCase> DamageKinds() {
    return {
        {"Clean", Damage{}},
        {"Inverted", With([](Damage& d) { d.Left.Invert = true; })},
        {"OffsetUpAThird", With([](Damage& d) { d.Left.Offset = 1.0 / 3; })},
        {"OffsetDownAThirdInverted", With([](Damage& d) {
             d.Left.Offset = -1.0 / 3;
             d.Left.Invert = true;
         })},
        {"Level2Percent", With([](Damage& d) { d.Left.Level = 0.02; })},
        {"Level2Percent8Bit", With([](Damage& d) {
             d.Left.Level = 0.02;
             d.Format = SampleFormat::Unsigned8;
         })},
        {"Clipped", With([](Damage& d) {
             d.Left.Level = 0.8;
             d.Left.Offset = 0.3;
             d.Left.Clip = 0.9;
         })},
        {"SlowWithWobble", With([](Damage& d) {
             d.Speed = 0.8;
             d.Wobble = 0.05;
         })},
        {"FastWithWobble", With([](Damage& d) {
             d.Speed = 1.25;
             d.Wobble = 0.05;
         })},
        {"Noise10dB", With([](Damage& d) { d.Left.NoiseSnrDb = 10; })},
        {"Noise10dBAt22050", With([](Damage& d) {
             d.Left.NoiseSnrDb = 10;
             d.Rate = 22050;
         })},
        {"Hum", With([](Damage& d) { d.Left.Hum = 1.0; })},
        {"HighPass20Hz", With([](Damage& d) { d.Left.HighPassHz = 20; })},
        {"LowPass6kHz", With([](Damage& d) { d.LowPassHz = 6000; })},
        {"LowPass6kHzAt22050", With([](Damage& d) {
             d.LowPassHz = 6000;
             d.Rate = 22050;
         })},
        {"SpeedNoiseAndDroop", With([](Damage& d) {
             d.Speed = 0.8;
             d.Wobble = 0.05;
             d.Left.NoiseSnrDb = 10;
             d.Left.HighPassHz = 20;
             d.LowPassHz = 6000;
         })},
        {"GainPumpingTo15Percent", With([](Damage& d) { d.Left.PumpLowest = 0.15; })},
        {"WowAndFlutter", With([](Damage& d) {
             d.Wobble = 0.03;
             d.Flutter = 0.01;
         })},
        {"Duty40To60", With([](Damage& d) { d.Duty = 0.4; })},
        {"PlaybackHead", With([](Damage& d) {
             d.HeadHighPassHz = 150;
             d.LowPassHz = 3000;
         })},
        {"At11025", With([](Damage& d) { d.Rate = 11025; })},
        {"At16000Noise12dB", With([](Damage& d) {
             d.Rate = 16000;
             d.Left.NoiseSnrDb = 12;
         })},
        {"EverythingAtOnce", With([](Damage& d) {
             d.Speed = 1.2;
             d.Wobble = 0.05;
             d.LowPassHz = 6000;
             d.Left.Invert = true;
             d.Left.Level = 0.1;
             d.Left.Hum = 0.5;
             d.Left.NoiseSnrDb = 12;
             d.Left.HighPassHz = 20;
             d.Left.Offset = 0.3;
             d.Format = SampleFormat::Unsigned8;
         })},
    };
}

struct SpeedDamageCase {
    TapeSpeed speed;
    DamageCase damage;
};

std::vector<SpeedDamageCase> SpeedsAndDamage() {
    std::vector<SpeedDamageCase> cases;
    std::uint32_t seed = 1;
    for (TapeSpeed speed : {TapeSpeed::Half, TapeSpeed::Normal, TapeSpeed::Max}) {
        for (DamageCase kind : DamageKinds()) {
            kind.damage.Seed = seed++;
            cases.push_back({speed, kind});
        }
    }
    return cases;
}

std::string SpeedName(TapeSpeed speed) {
    return speed == TapeSpeed::Half ? "Half" : speed == TapeSpeed::Normal ? "Normal" : "Max";
}

class DamageTest : public ::testing::TestWithParam<SpeedDamageCase> {};

TEST_P(DamageTest, EveryBlockIsRecoveredWithItsOwnBytes) {
    const SpeedDamageCase& c = GetParam();
    const Bytes wave = test::MakeRecording(test::ShortTapeSignal(c.speed), c.damage.damage);
    test::ExpectAllRecovered(test::RecoverFromMemory(wave), test::ShortTapeBlocks());
}

INSTANTIATE_TEST_SUITE_P(Recordings, DamageTest, ::testing::ValuesIn(SpeedsAndDamage()),
                         [](const auto& info) { return SpeedName(info.param.speed) + info.param.damage.name; });

// The computer's own fast rate (bit cycles of 344 and 504 us), which the
// encoder does not write.
class FastRateTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FastRateTest, EveryBlockIsRecoveredWithItsOwnBytes) {
    const Bytes wave =
        test::MakeRecording(test::FastRateSignal(test::TapeOfBlocks(test::ShortTapeBlocks())), GetParam().damage);
    test::ExpectAllRecovered(test::RecoverFromMemory(wave), test::ShortTapeBlocks());
}

std::vector<DamageCase> FastRateCases() {
    std::vector<DamageCase> cases{
        {"Clean", Damage{}},
        {"Noise8dB", With([](Damage& d) { d.Left.NoiseSnrDb = 8; })},
        {"Noise6dBLowPass6kHz", With([](Damage& d) {
             d.Left.NoiseSnrDb = 6;
             d.LowPassHz = 6000;
         })},
        {"GainPumping", With([](Damage& d) { d.Left.PumpLowest = 0.15; })},
        {"HeadFlutterAndDutyAt16000", With([](Damage& d) {
             d.Wobble = 0.03;
             d.Flutter = 0.01;
             d.Duty = 0.4;
             d.HeadHighPassHz = 100;
             d.LowPassHz = 4000;
             d.Rate = 16000;
             d.Left.NoiseSnrDb = 14;
         })},
    };
    std::uint32_t seed = 100;
    for (DamageCase& c : cases) {
        c.damage.Format = SampleFormat::Unsigned8;
        c.damage.Seed = seed++;
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Recordings, FastRateTest, ::testing::ValuesIn(FastRateCases()),
                         [](const auto& info) { return info.param.name; });

struct FileCase {
    std::uint32_t rate;
    SampleFormat format;
    bool stereo;
};

class FileFormatTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileFormatTest, EveryBlockIsRecoveredAtEachRateSampleSizeAndChannelCount) {
    const FileCase& c = GetParam();
    Damage damage;
    damage.Rate = c.rate;
    damage.Format = c.format;
    damage.Left.NoiseSnrDb = 20;
    damage.Left.HighPassHz = 20;
    damage.Seed = c.rate + (c.stereo ? 1 : 0);
    if (c.stereo) {
        // The right channel inverted and at another level, as a sound card's
        // two inputs may be.
        damage.Right = damage.Left;
        damage.Right->Invert = true;
        damage.Right->Level = 0.2;
    }
    const Bytes wave = test::MakeRecording(test::ShortTapeSignal(TapeSpeed::Normal), damage);
    test::ExpectAllRecovered(test::RecoverFromMemory(wave), test::ShortTapeBlocks());
}

std::vector<FileCase> FileCases() {
    std::vector<FileCase> cases;
    for (std::uint32_t rate : {22050u, 44100u, 48000u, 96000u}) {
        for (SampleFormat format : {SampleFormat::Unsigned8, SampleFormat::Signed16}) {
            for (bool stereo : {false, true}) cases.push_back({rate, format, stereo});
        }
    }
    cases.push_back({192000, SampleFormat::Signed24, true});
    cases.push_back({44100, SampleFormat::Signed32, false});
    cases.push_back({32000, SampleFormat::Float32, true});
    return cases;
}

std::string FormatTag(SampleFormat format) {
    switch (format) {
        case SampleFormat::Unsigned8: return "U8";
        case SampleFormat::Signed16: return "S16";
        case SampleFormat::Signed24: return "S24";
        case SampleFormat::Signed32: return "S32";
        case SampleFormat::Float32: break;
    }
    return "F32";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, FileFormatTest, ::testing::ValuesIn(FileCases()), [](const auto& info) {
    return std::to_string(info.param.rate) + "Hz" + FormatTag(info.param.format) +
           (info.param.stereo ? "Stereo" : "Mono");
});
// clang-format on

TEST(RobustDecoder, RecoversAFullDataBlockThroughCombinedDamage) {
    const std::vector<Bytes> blocks{test::HeaderBlock("FULL BLOCK"), test::DataBlock(test::RandomBytes(4096, 11))};
    ASSERT_EQ(blocks[1].size(), 4147u);
    Damage damage;
    damage.Speed = 1.15;
    damage.Wobble = 0.05;
    damage.LowPassHz = 6000;
    damage.Left.NoiseSnrDb = 10;
    damage.Left.HighPassHz = 20;
    damage.Left.Offset = -0.2;
    damage.Left.Invert = true;
    // Few samples a cycle: every sample of each cycle has to count.
    damage.Rate = 22050;
    const Bytes wave = test::MakeRecording(test::EncodedSignal(test::TapeOfBlocks(blocks), TapeSpeed::Normal), damage);
    test::ExpectAllRecovered(test::RecoverFromMemory(wave), blocks);
}

TEST(RobustDecoder, ReportsEachBlocksSpeedAndWhereItStarts) {
    struct Case {
        TapeSpeed speed;
        double tapeSpeed;
        double reported;
    };
    for (const Case& c : {Case{TapeSpeed::Half, 1.0, 0.5}, Case{TapeSpeed::Normal, 1.1, 1.1},
                          Case{TapeSpeed::Max, 0.9, 0.9 * 18.0 / 15.0}}) {
        Damage damage;
        damage.Speed = c.tapeSpeed;
        const Bytes& signal = test::ShortTapeSignal(c.speed);
        const RecoveredTape tape = test::RecoverFromMemory(test::MakeRecording(signal, damage));
        ASSERT_EQ(tape.Blocks.size(), 2u);
        // The second block's lead-in starts after the first block's signal and the gap.
        const CycleLengths lengths = CycleLengthsFor(c.speed);
        std::int64_t firstBlock = 5000 * lengths.Lead + lengths.Sync + 4 * lengths.Lead + lengths.Lead / 2 +
                                  (lengths.Sync - lengths.Sync / 2);
        for (std::uint8_t byte : test::ShortTapeBlocks()[0]) {
            for (int bit = 0; bit < 8; ++bit) firstBlock += (byte >> bit) & 1 ? lengths.One : lengths.Zero;
        }
        const double secondStart = static_cast<double>(firstBlock + 100000) / 44100 / c.tapeSpeed;
        EXPECT_NEAR(tape.Blocks[0].StartSeconds, 0.0, 0.01) << SpeedName(c.speed);
        EXPECT_NEAR(tape.Blocks[1].StartSeconds, secondStart, 0.01) << SpeedName(c.speed);
        for (const RecoveredBlock& block : tape.Blocks) {
            EXPECT_NEAR(block.Speed, c.reported, 0.01) << SpeedName(c.speed);
            EXPECT_EQ(block.Passes, 1);
        }
    }
}

// Samples of the short tape's signal at Normal speed up to the first data
// byte of the second block's chunk `chunk`.
std::int64_t ChunkStartSample(std::size_t chunk) {
    const std::vector<Bytes>& blocks = test::ShortTapeBlocks();
    std::int64_t samples = 0;
    auto bytes = [&](std::span<const std::uint8_t> data) {
        for (std::uint8_t byte : data) {
            for (int bit = 0; bit < 8; ++bit) samples += (byte >> bit) & 1 ? 14 : 22;
        }
    };
    samples += 5000 * 18 + 30;
    bytes(blocks[0]);
    samples += 4 * 18 + 24 + 100000 + 5000 * 18 + 30;
    bytes(std::span(blocks[1]).first(3 + 259 * chunk));
    return samples;
}

TEST(RobustDecoder, KeepsAFailedBlockAndShowsWhereItFails) {
    const double chunkStart = static_cast<double>(ChunkStartSample(1)) / 44100;
    Damage damage;
    damage.Left.Dropouts = {{chunkStart + 0.05, chunkStart + 0.07}};
    const RecoveredTape tape =
        test::RecoverFromMemory(test::MakeRecording(test::ShortTapeSignal(TapeSpeed::Normal), damage));
    ASSERT_EQ(tape.Blocks.size(), 2u);
    EXPECT_TRUE(tape.Blocks[0].Good());
    const RecoveredBlock& failed = tape.Blocks[1];
    EXPECT_FALSE(failed.Good());
    EXPECT_EQ(failed.Check.BlockKind, BlockCheck::Kind::Data);
    EXPECT_EQ(failed.Check.Chunks, 2);
    EXPECT_EQ(failed.Check.GoodChunks, 1);
    // The chunk before the dropout is intact.
    const Bytes& original = test::ShortTapeBlocks()[1];
    ASSERT_GE(failed.Bytes.size(), 262u);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 262, failed.Bytes.begin()));
    EXPECT_NEAR(failed.FirstFailureSeconds, chunkStart, 0.002);
    EXPECT_GT(failed.Passes, 1);  // read again with the other settings
    EXPECT_EQ(tape.GoodBlocks(), 1);
    EXPECT_FALSE(tape.AllGood());
}

TEST(RobustDecoder, KeepsForEachBlockTheChannelThatHoldsIt) {
    const double secondStart = static_cast<double>(ChunkStartSample(0)) / 44100;
    Damage damage;
    damage.Right = ChannelDamage{};
    damage.Left.Dropouts = {{secondStart, secondStart + 0.5}};  // the second block's data
    damage.Right->Dropouts = {{2.03, 2.2}};                     // the first block's sync and data
    const RecoveredTape tape =
        test::RecoverFromMemory(test::MakeRecording(test::ShortTapeSignal(TapeSpeed::Normal), damage));
    test::ExpectAllRecovered(tape, test::ShortTapeBlocks());
    ASSERT_EQ(tape.Blocks.size(), 2u);
    EXPECT_EQ(tape.Blocks[0].Channel, 0);
    EXPECT_EQ(tape.Blocks[1].Channel, 1);
}

TEST(RobustDecoder, BlocksWithoutStructureAreDecodedButNeverGood) {
    const Bytes block = test::RandomBytes(200, 3);
    ASSERT_NE(block[0], 0x00);
    const RecoveredTape tape = test::RecoverFromMemory(
        test::MakeRecording(test::EncodedSignal(test::TapeOfBlocks({block}), TapeSpeed::Normal), Damage{}));
    ASSERT_EQ(tape.Blocks.size(), 1u);
    EXPECT_EQ(tape.Blocks[0].Bytes, block);
    EXPECT_EQ(tape.Blocks[0].Check.BlockKind, BlockCheck::Kind::Unstructured);
    EXPECT_FALSE(tape.Blocks[0].Good());
}

// No block is good unless its bytes are the ones recorded: blocks whose
// bytes were changed on the tape (CRCs left as they were) decode
// faithfully and fail.
TEST(RobustDecoder, BlocksChangedOnTheTapeAreNeverGood) {
    const Bytes original = test::DataBlock(test::RandomBytes(600, 5));
    struct Change {
        const char* name;
        std::function<void(Bytes&)> apply;
    };
    const std::vector<Change> changes{
        {"data bit", [](Bytes& b) { b[100] ^= 0x10; }},
        {"last data byte", [](Bytes& b) { b[b.size() - 3] ^= 0x01; }},
        {"CRC byte", [](Bytes& b) { b[261] ^= 0x80; }},
        {"two bytes",
         [](Bytes& b) {
             b[10] ^= 0xFF;
             b[400] ^= 0x02;
         }},
        {"length byte of the last chunk", [](Bytes& b) { b[3 + 2 * 259] = 80; }},
        // The kind byte claims fewer chunks than follow: the first passes,
        // but the recording shows the block goes on.
        {"kind byte", [](Bytes& b) { b[2] = 1; }},
        {"block ID", [](Bytes& b) { b[1] = 0x6B; }},
    };
    for (const Change& change : changes) {
        Bytes changed = original;
        change.apply(changed);
        const RecoveredTape tape = test::RecoverFromMemory(
            test::MakeRecording(test::EncodedSignal(test::TapeOfBlocks({changed}), TapeSpeed::Normal), Damage{}));
        ASSERT_EQ(tape.Blocks.size(), 1u) << change.name;
        EXPECT_FALSE(tape.Blocks[0].Good()) << change.name;
        EXPECT_EQ(tape.GoodBlocks(), 0) << change.name;
    }
}

TEST(RobustDecoder, NothingHeavilyDamagedIsReportedGoodWithOtherBytes) {
    const std::vector<Bytes>& original = test::ShortTapeBlocks();
    int failed = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        Damage damage;
        damage.Seed = seed;
        damage.Rate = 22050;
        damage.Format = SampleFormat::Unsigned8;
        damage.Speed = 1.2;
        damage.Wobble = 0.1;
        damage.WobbleHz = 3;
        damage.LowPassHz = 4000;
        damage.Left.NoiseSnrDb = 8.0 + seed % 4;
        damage.Left.Dropouts = {{1.0 + 0.1 * seed, 1.003 + 0.1 * seed}, {5.0 + 0.1 * seed, 5.004 + 0.1 * seed}};
        const RecoveredTape tape =
            test::RecoverFromMemory(test::MakeRecording(test::ShortTapeSignal(TapeSpeed::Max), damage));
        for (const RecoveredBlock& block : tape.Blocks) {
            if (!block.Good()) {
                ++failed;
                continue;
            }
            EXPECT_TRUE(block.Bytes == original[0] || block.Bytes == original[1]) << "seed " << seed;
        }
    }
    // The damage is heavy enough that blocks fail, so the guard is tested.
    EXPECT_GT(failed, 0);
}

TEST(RobustDecoder, ASyncTheFirstSettingsMissIsFoundByAnotherPass) {
    // A sync cycle of 25 samples (1.39 lead cycles) instead of 30.
    const Bytes block = test::HeaderBlock("SHORT SYNC");
    test::SignalBuilder signal;
    signal.Level(128, 1000).Cycle(18, 5000).Cycle(25).Payload(block).Cycle(18, 4).Level(151, 9).Level(104, 15);
    signal.Level(128, 1000);
    const Bytes wave = test::WaveFile(signal.Samples());

    // The first pass finds the lead-in and no block after it.
    const RecoveredTape firstPass = test::RecoverFromMemory(wave, 1);
    ASSERT_EQ(firstPass.Blocks.size(), 1u);
    EXPECT_TRUE(firstPass.Blocks[0].Unreadable());
    const RecoveredTape tape = test::RecoverFromMemory(wave);
    test::ExpectAllRecovered(tape, {block});
}

// A dropout (the level falling to nothing or to a few per cent for up to
// 50 ms) costs the chunks it touches: the block goes on after it, and the
// count of bits it hid is found by the CRCs of the chunks after it.
TEST(RobustDecoder, ADropoutCostsOnlyTheChunksItTouches) {
    const Bytes block = test::DataBlock(test::RandomBytes(1024, 21));
    const Bytes tapeFile = test::TapeOfBlocks({block});
    struct Case {
        const char* name;
        bool fastRate;
        double seconds;
        double level;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"Normal, 50 ms to nothing", false, 0.05, 0.0},
        {"Normal, 30 ms to 2 %", false, 0.03, 0.02},
        {"fast rate, 40 ms to nothing", true, 0.04, 0.0},
        {"fast rate, 50 ms to 2 %", true, 0.05, 0.02},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Seconds from the start of the recording to the first bit of byte `n`.
        auto byteStart = [&](std::size_t n) {
            double seconds = (5000 * 18 + 30) / 44100.0;
            for (std::size_t i = 0; i < n; ++i) {
                for (int bit = 0; bit < 8; ++bit) {
                    const bool one = (block[i] >> bit) & 1;
                    seconds += c.fastRate ? (one ? 344e-6 : 504e-6) : (one ? 14 : 22) / 44100.0;
                }
            }
            return seconds;
        };
        // In the second chunk, well inside it.
        const double from = byteStart(3 + 259 + 60);
        Damage damage;
        damage.Left.NoiseSnrDb = 20;
        damage.Left.Dropouts = {{from, from + c.seconds}};
        damage.Left.DropoutLevel = c.level;
        const Bytes wave = c.fastRate ? test::MakeRecording(test::FastRateSignal(tapeFile), damage)
                                      : test::MakeRecording(test::EncodedSignal(tapeFile, TapeSpeed::Normal), damage);
        const RecoveredTape tape = test::RecoverFromMemory(wave);
        ASSERT_EQ(tape.Blocks.size(), 1u) << c.name;
        const RecoveredBlock& read = tape.Blocks[0];
        EXPECT_FALSE(read.Good()) << c.name;
        EXPECT_EQ(read.Check.Chunks, 4) << c.name;
        EXPECT_EQ(read.Check.GoodChunks, 3) << c.name;
        ASSERT_EQ(read.Bytes.size(), block.size()) << c.name;
        // The chunks before and after the dropout are the original's.
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + 262, read.Bytes.begin())) << c.name;
        EXPECT_TRUE(std::equal(block.begin() + 3 + 2 * 259, block.end(), read.Bytes.begin() + 3 + 2 * 259)) << c.name;
    }
}

// A dropout in the last chunk: no chunk after it tells how many bits it
// hid, since every count passes the same chunks. The count its length
// gives is kept, so the failed chunk is wrong only where the dropout was
// and not, shifted, all the way to its end. The bytes under the dropout
// are as many ones as zeros, so that length gives the count exactly.
TEST(RobustDecoder, AFailedChunkIsWrongOnlyUnderItsDropout) {
    Bytes data = test::RandomBytes(600, 31);
    std::fill(data.begin() + 530, data.begin() + 550, 0x55);
    const Bytes block = test::DataBlock(data);
    const std::size_t lastChunk = 3 + 2 * 259;  // its length byte
    const std::size_t balanced = lastChunk + 1 + (530 - 512);
    ASSERT_EQ(block[balanced], 0x55);
    auto byteStart = [&](std::size_t n) {
        std::int64_t samples = 5000 * 18 + 30;
        for (std::size_t i = 0; i < n; ++i) {
            for (int bit = 0; bit < 8; ++bit) samples += (block[i] >> bit) & 1 ? 14 : 22;
        }
        return static_cast<double>(samples) / 44100;
    };
    const Bytes signal = test::EncodedSignal(test::TapeOfBlocks({block}), TapeSpeed::Normal);
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        Damage damage;
        damage.Seed = seed;
        damage.Left.NoiseSnrDb = 20;
        // Eight bytes, well inside the balanced stretch.
        damage.Left.Dropouts = {{byteStart(balanced + 6), byteStart(balanced + 14)}};
        const RecoveredTape tape = test::RecoverFromMemory(test::MakeRecording(signal, damage));
        ASSERT_EQ(tape.Blocks.size(), 1u) << "seed " << seed;
        const RecoveredBlock& read = tape.Blocks[0];
        EXPECT_EQ(read.Check.Chunks, 3) << "seed " << seed;
        EXPECT_EQ(read.Check.GoodChunks, 2) << "seed " << seed;
        EXPECT_EQ(read.Bytes.size(), block.size()) << "seed " << seed;
        ASSERT_GE(read.Bytes.size(), lastChunk) << "seed " << seed;
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + lastChunk, read.Bytes.begin())) << "seed " << seed;
        std::size_t wrong = 0;
        for (std::size_t i = lastChunk; i < block.size(); ++i) {
            wrong += i >= read.Bytes.size() || read.Bytes[i] != block[i] ? 1 : 0;
        }
        // The eight bytes under the dropout, and one on each side that it
        // cut into.
        EXPECT_LE(wrong, 10u) << "seed " << seed;
    }
}

// A lead-in that leads nowhere readable is a block all the same: after its
// sync the signal stops, or no sync follows at all.
TEST(RobustDecoder, ALeadInThatCannotBeReadIsAnUnreadableBlock) {
    const Bytes header = test::HeaderBlock("FIRST");
    struct Case {
        const char* name;
        bool noByte;  // nothing at all can be read after the lead-in
        std::function<void(test::SignalBuilder&)> lost;
    };
    const std::vector<Case> cases{
        {"sync, then silence", true, [](test::SignalBuilder& s) { s.Cycle(18, 5000).Cycle(30).Level(128, 44100); }},
        {"no sync", true, [](test::SignalBuilder& s) { s.Cycle(18, 5000).Level(128, 44100); }},
        {"sync, then noise", false,
         [](test::SignalBuilder& s) {
             s.Cycle(18, 5000).Cycle(30);
             std::mt19937 random(3);
             for (int i = 0; i < 4000; ++i) s.Level(random() % 2 ? 151 : 104, 1 + random() % 3);
             s.Level(128, 44100);
         }},
    };
    for (const Case& c : cases) {
        test::SignalBuilder signal;
        signal.Level(128, 1000).Block(header).Level(128, 44100);
        c.lost(signal);
        const RecoveredTape tape = test::RecoverFromMemory(test::WaveFile(signal.Samples()));
        ASSERT_EQ(tape.Blocks.size(), 2u) << c.name;
        EXPECT_TRUE(tape.Blocks[0].Good()) << c.name;
        EXPECT_EQ(tape.Blocks[0].Bytes, header) << c.name;
        const RecoveredBlock& lost = tape.Blocks[1];
        EXPECT_FALSE(lost.Good()) << c.name;
        if (c.noByte) {
            EXPECT_TRUE(lost.Unreadable()) << c.name;
        }
        const double leadIn =
            static_cast<double>(1000 + test::SignalBuilder().Block(header).Samples().size() + 44100) / 44100;
        EXPECT_NEAR(lost.StartSeconds, leadIn, 0.01) << c.name;
        EXPECT_EQ(tape.GoodBlocks(), 1) << c.name;
        EXPECT_FALSE(tape.AllGood()) << c.name;
    }
}

// A block cut short (its end mark lost to a dropout or an edit) ends where
// the next block's lead-in begins, and that block is read from its own
// lead-in, however soon after the cut it comes: a lead-in is never taken
// for the cut block's data coming back after a dropout.
TEST(RobustDecoder, ABlockCutShortEndsWhereTheNextLeadInBegins) {
    const Bytes header = test::HeaderBlock("CUT");
    const Bytes data = test::DataBlock(test::RandomBytes(500, 13));
    for (const double gapMs : {0.0, 5.0, 20.0, 30.0, 40.0, 100.0}) {
        for (std::uint32_t seed = 1; seed <= 2; ++seed) {
            test::SignalBuilder signal;
            signal.Level(128, 1000).Cycle(18, 5000).Cycle(30).Payload(header);
            const double cut = static_cast<double>(signal.Samples().size()) / 44100;
            signal.Level(128, static_cast<std::size_t>(gapMs * 44.1)).Block(data).Level(128, 4410);
            Damage damage;
            damage.Seed = seed;
            damage.Left.NoiseSnrDb = 20;
            const RecoveredTape tape = test::RecoverFromMemory(test::MakeRecording(signal.Samples(), damage));
            SCOPED_TRACE(testing::Message() << gapMs << " ms, seed " << seed);
            ASSERT_EQ(tape.Blocks.size(), 2u);
            // The cut block's chunk passes; with its end mark gone, the noise
            // in a short gap can leave its length unconfirmed, and then it is
            // reported failed for that alone, never good with other bytes.
            const RecoveredBlock& cutBlock = tape.Blocks[0];
            EXPECT_EQ(cutBlock.Bytes, header);
            EXPECT_TRUE(cutBlock.Check.Good());
            EXPECT_TRUE(cutBlock.Good() || !cutBlock.LengthConfirmed());
            EXPECT_TRUE(tape.Blocks[1].Good());
            EXPECT_EQ(tape.Blocks[1].Bytes, data);
            EXPECT_NEAR(tape.Blocks[1].StartSeconds, cut + gapMs / 1000, 0.01);
            EXPECT_LT(tape.Blocks[0].EndSeconds, tape.Blocks[1].StartSeconds + 0.01);
        }
    }
}

// A steady tone that no sync follows (a leader of another kind, a test
// tone, a motor's whine) is given up as a lead-in as soon as another tone
// begins, so the lead-in right after it is found by the first pass, and the
// tone is no block.
TEST(RobustDecoder, ASteadyToneBeforeTheTapeIsNoLeadIn) {
    for (const double hertz : {500.0, 735.0}) {
        for (const std::optional<double> noise : {std::optional<double>(), std::optional<double>(20.0)}) {
            const auto cycle = static_cast<int>(std::lround(44100 / hertz));
            test::SignalBuilder tone;
            tone.Cycle(cycle, static_cast<int>(hertz));
            const double toneSeconds = static_cast<double>(tone.Samples().size()) / 44100;
            Bytes samples = tone.Samples();
            const Bytes& tape = test::ShortTapeSignal(TapeSpeed::Normal);
            samples.insert(samples.end(), tape.begin(), tape.end());
            Damage damage;
            damage.Left.NoiseSnrDb = noise;
            SCOPED_TRACE(testing::Message() << hertz << " Hz, " << (noise ? "20 dB SNR" : "clean"));
            const Bytes wave = test::MakeRecording(samples, damage);
            const RecoveredTape firstPass = test::RecoverFromMemory(wave, 1);
            test::ExpectAllRecovered(firstPass, test::ShortTapeBlocks());
            if (!firstPass.Blocks.empty()) {
                EXPECT_NEAR(firstPass.Blocks[0].StartSeconds, toneSeconds, 0.05);
            }
            test::ExpectAllRecovered(test::RecoverFromMemory(wave), test::ShortTapeBlocks());
        }
    }
}

TEST(RobustDecoder, FindsNothingInSilenceOrNoise) {
    EXPECT_TRUE(test::RecoverFromMemory(test::WaveFile(Bytes(200000, 128))).Blocks.empty());
    std::vector<double> noise(150000);
    std::mt19937 random(4);
    std::normal_distribution<double> gauss(0.0, 0.2);
    for (double& sample : noise) sample = gauss(random);
    EXPECT_TRUE(test::RecoverFromMemory(test::WaveFileOf(noise, {}, 44100, SampleFormat::Signed16)).Blocks.empty());
}

}  // namespace
}  // namespace zoka

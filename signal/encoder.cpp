#include "signal/encoder.h"

#include <bit>
#include <cstring>

#include "format/bit_byte.h"

namespace zoka {

namespace {

// A cycle of up to kTemplateCycle samples is one fixed-size copy out of
// this template, starting length / 2 samples before its middle; the copy
// runs on past the cycle into room the next cycle overwrites.
constexpr std::int32_t kTemplateCycle = 64;
constexpr std::int32_t kTemplateHigh = kTemplateCycle / 2;

struct CycleTemplate {
    std::uint8_t Samples[kTemplateHigh + kTemplateCycle];
    constexpr CycleTemplate() : Samples() {
        for (std::int32_t i = 0; i < kTemplateHigh + kTemplateCycle; ++i) {
            Samples[i] = i < kTemplateHigh ? kHighLevel : kLowLevel;
        }
    }
};
constexpr CycleTemplate kCycleTemplate;

// Writes cycles into a buffer of EncodeRoom samples.
class CycleWriter {
public:
    explicit CycleWriter(std::uint8_t* samples) : samples_(samples) {}

    void Level(std::uint8_t level, std::int32_t count) {
        std::memset(samples_ + position_, level, static_cast<std::size_t>(count));
        position_ += count;
    }
    // The high half first; an odd length gives the low half the extra sample.
    void Cycle(std::int32_t length) {
        if (length <= kTemplateCycle) {
            std::memcpy(samples_ + position_, kCycleTemplate.Samples + kTemplateHigh - length / 2, kTemplateCycle);
            position_ += length;
            return;
        }
        Level(kHighLevel, length / 2);
        Level(kLowLevel, length - length / 2);
    }
    std::int32_t Position() const { return position_; }

private:
    std::uint8_t* samples_;
    std::int32_t position_ = 0;
};

}  // namespace

CycleLengths CycleLengthsFor(TapeSpeed speed) {
    switch (speed) {
        case TapeSpeed::Half: return {36, 60, 44, 28};
        case TapeSpeed::Max: return {15, 23, 17, 11};
        case TapeSpeed::Normal: break;
    }
    return {18, 30, 22, 14};
}

std::int64_t WorstCaseBlockSamples(const CycleLengths& lengths, std::int64_t bytes, bool withGap) {
    return (withGap ? kGapSamples : 0) + std::int64_t{kLeadCycles} * lengths.Lead + lengths.Sync +
           8 * bytes * lengths.Zero + std::int64_t{kEndLeadCycles} * lengths.Lead + lengths.Lead / 2 +
           (lengths.Sync - lengths.Sync / 2);
}

std::int64_t BlockSignalSamples(std::span<const std::uint8_t> block, bool withGap, const CycleLengths& lengths) {
    std::int64_t ones = 0;
    for (const std::uint8_t byte : block) ones += std::popcount(byte);
    // The all-zero block less what each 1-bit saves.
    return WorstCaseBlockSamples(lengths, static_cast<std::int64_t>(block.size()), withGap) -
           ones * (lengths.Zero - lengths.One);
}

std::size_t EncodeRoom(const CycleLengths& lengths, std::int64_t bytes, bool withGap) {
    return static_cast<std::size_t>(WorstCaseBlockSamples(lengths, bytes, withGap) + kTemplateCycle);
}

void EncodeBlock(std::span<const std::uint8_t> block, bool withGap, const CycleLengths& lengths,
                 std::vector<std::uint8_t>& samples, const std::function<void()>& perByte) {
    samples.resize(EncodeRoom(lengths, static_cast<std::int64_t>(block.size()), withGap));
    samples.resize(EncodeBlockInto(block, withGap, lengths, samples, perByte));
}

std::size_t EncodeBlockInto(std::span<const std::uint8_t> block, bool withGap, const CycleLengths& lengths,
                            std::span<std::uint8_t> samples, const std::function<void()>& perByte) {
    CycleWriter out(samples.data());

    if (withGap) out.Level(kHighLevel, kGapSamples);
    for (std::int32_t i = 0; i < kLeadCycles; ++i) out.Cycle(lengths.Lead);
    out.Cycle(lengths.Sync);

    BitByte bits;
    for (std::uint8_t byte : block) {
        if (perByte) perByte();
        bits.CurrentByte = byte;
        bits.SplitByte();
        for (int k = 7; k >= 0; --k) out.Cycle(bits.Bits[k] != 0 ? lengths.One : lengths.Zero);
    }

    // The end mark: four lead cycles, then the high half of a lead cycle
    // and the low half of a sync.
    for (std::int32_t i = 0; i < kEndLeadCycles; ++i) out.Cycle(lengths.Lead);
    out.Level(kHighLevel, lengths.Lead / 2);
    out.Level(kLowLevel, lengths.Sync - lengths.Sync / 2);
    return static_cast<std::size_t>(out.Position());
}

}  // namespace zoka

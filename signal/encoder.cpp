#include "signal/encoder.h"

#include <cstring>

#include "format/bit_byte.h"

namespace zoka {

namespace {

// Writes cycles into a buffer sized for the worst case.
class CycleWriter {
public:
    explicit CycleWriter(std::uint8_t* samples) : samples_(samples) {}

    void Level(std::uint8_t level, std::int32_t count) {
        std::memset(samples_ + position_, level, static_cast<std::size_t>(count));
        position_ += count;
    }
    // The high half first; an odd length gives the low half the extra sample.
    void Cycle(std::int32_t length) {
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

void EncodeBlock(std::span<const std::uint8_t> block, bool withGap, const CycleLengths& lengths,
                 std::vector<std::uint8_t>& samples, const std::function<void()>& perByte) {
    samples.resize(
        static_cast<std::size_t>(WorstCaseBlockSamples(lengths, static_cast<std::int64_t>(block.size()), withGap)));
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
    samples.resize(static_cast<std::size_t>(out.Position()));
}

}  // namespace zoka

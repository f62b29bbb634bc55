/*
 * Turns the blocks of a tape file into an audio signal. TapeToWave picks the cycle lengths for the
 * deck's speed, creates the output, then has EncodeBlock build each block in Samples and
 * AppendSamples write it out, so the signal of one block at a time is held. EncodeBlock takes its
 * lengths from the members that SetSpeed fills, so SetSpeed has to come first.
 */
#include "tape/conversion.h"

#include <cstring>

namespace zoka {

// Half is Normal with every length doubled; Max has proportions of its own. A value outside the
// enum gets the Normal lengths.
CycleLengths CycleLengthsFor(TapeSpeed speed) {
    switch (speed) {
        case TapeSpeed::Half: return {36, 60, 44, 28};
        case TapeSpeed::Max: return {15, 23, 17, 11};
        case TapeSpeed::Normal: break;
    }
    return {18, 30, 22, 14};
}

const char* SpeedLine(TapeSpeed speed) {
    switch (speed) {
        case TapeSpeed::Half: return "..Speed: HALF";
        case TapeSpeed::Max: return "..Speed: MAX";
        case TapeSpeed::Normal: break;
    }
    return "..Speed: NORMAL";
}

// The 0-bit cycle is the longer of the two at each speed, so a block with 1-bits fits as well. One
// byte at Normal without a gap: 90000 + 30 + 176 + 72 + 9 + 15 = 90302 samples.
std::int64_t WorstCaseBlockSamples(const CycleLengths& lengths, std::int64_t bytes, bool withGap) {
    return (withGap ? kGapSamples : 0) + std::int64_t{kLeadCycles} * lengths.Lead + lengths.Sync +
           8 * bytes * lengths.Zero + std::int64_t{kEndLeadCycles} * lengths.Lead + lengths.Lead / 2 +
           (lengths.Sync - lengths.Sync / 2);
}

Conversion::Conversion(const std::string& tapeFileName, const std::string& waveFileName,
                       std::int32_t sampleRate, std::int16_t blockAlign, std::int16_t channels)
    : WaveFormat(waveFileName, sampleRate, blockAlign, channels), Tape(tapeFileName) {}

Conversion::Conversion(const std::string& waveFileName, std::int32_t sampleRate, std::int16_t blockAlign,
                       std::int16_t channels)
    : WaveFormat(waveFileName, sampleRate, blockAlign, channels), Tape() {}

Conversion::Conversion(const std::string& wavePath) : WaveFormat(wavePath), Tape() {}

void Conversion::TapeToWave() {
    if (!Tape.Valid || !Valid) return;

    const TapeSpeed speed = Deck().Speed();
    const CycleLengths lengths = CycleLengthsFor(speed);
    SetSpeed(lengths.Lead, lengths.Sync, lengths.Zero, lengths.One, SpeedLine(speed));
    ReportLine("..Building audio...");

    CreateOutput();
    if (!Valid) return;

    const std::int32_t blocks = Tape.BlockCount();
    for (std::int32_t n = 1; n <= blocks; ++n) {
        EncodeBlock(Tape.Block(n), n > 1);
        const bool appended = AppendSamples();
        // Released before the result is tested, so a failed append does not keep the buffer.
        Samples.reset();
        if (!appended) return;
        ReportLine("....Block " + std::to_string(n) + " written");
    }
    FinishOutput();
}

void Conversion::EncodeBlock(std::span<const std::uint8_t> block, bool withGap) {
    const CycleLengths lengths{LeadLength, SyncLength, ZeroLength, OneLength};
    const auto capacity = static_cast<std::size_t>(
        WorstCaseBlockSamples(lengths, static_cast<std::int64_t>(block.size()), withGap));
    Samples = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    SamplePos = 0;

    if (withGap) {
        std::memset(Samples.get(), HighLevel, kGapSamples);
        SamplePos = kGapSamples;
    }
    for (std::int32_t i = 0; i < kLeadCycles; ++i) EmitCycle(LeadLength);
    EmitCycle(SyncLength);

    for (std::uint8_t byte : block) {
        Deck().ProcessEvents();
        Tape.CurrentByte = byte;
        Tape.SplitByte();
        for (int k = 7; k >= 0; --k) EmitCycle(Tape.Bits[k] != 0 ? OneLength : ZeroLength);
    }

    for (std::int32_t i = 0; i < kEndLeadCycles; ++i) EmitCycle(LeadLength);
    // The closing cycle is half a lead and half a sync: at Normal 9 + 15 = 24 samples, a 0-bit
    // length to WaveToTape, which ends the block on it after exactly four lead cycles. The
    // subtraction rounds an odd sync up: 23 gives 12.
    const std::int32_t high = LeadLength / 2;
    const std::int32_t low = SyncLength - SyncLength / 2;
    std::memset(Samples.get() + SamplePos, HighLevel, static_cast<std::size_t>(high));
    std::memset(Samples.get() + SamplePos + high, LowLevel, static_cast<std::size_t>(low));
    SamplePos += high + low;
    // Less than the capacity as soon as the block holds a 1-bit.
    DataLength = SamplePos;
}

}  // namespace zoka

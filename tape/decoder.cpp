// WaveToTape: one pass over a recording at 44100 samples per second,
// measuring each cycle between rising crossings of the centre line.
#include <algorithm>
#include <bit>
#include <cstring>
#include <climits>
#include <string>

#include "tape/conversion.h"

namespace zoka {

namespace {

enum class Phase { Gap, LeadIn, Payload, Trailer };
enum class PeriodClass { None, OneBit, Lead, ZeroBit, Sync };

constexpr std::int32_t kStartSkip = 5000;
constexpr int kStartFall = -5;  // a fall of 6 or more starts a block

constexpr PeriodClass Classify(std::int32_t length) {
    if (length >= 14 && length <= 17) return PeriodClass::OneBit;
    if (length >= 18 && length <= 21) return PeriodClass::Lead;
    if (length >= 22 && length <= 26) return PeriodClass::ZeroBit;
    if (length >= 28 && length <= 32) return PeriodClass::Sync;
    return PeriodClass::None;
}

// Index of the first rising crossing at or after j (s[k-1] < 128 <= s[k]),
// or count when there is none; j >= 1. Eight samples at a time: a crossing
// is a sample with its top bit set after one with it clear.
std::int64_t NextRisingCrossing(const std::uint8_t* s, std::int64_t j, std::int64_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
        for (; j + 8 <= count; j += 8) {
            std::uint64_t current = 0;
            std::uint64_t before = 0;
            std::memcpy(&current, s + j, 8);
            std::memcpy(&before, s + j - 1, 8);
            if (const std::uint64_t crossings = current & ~before & kTopBits; crossings != 0) {
                return j + std::countr_zero(crossings) / 8;
            }
        }
    }
    for (; j < count; ++j) {
        if (s[j - 1] < 128 && s[j] >= 128) return j;
    }
    return count;
}

}  // namespace

void Conversion::WaveToTape() {
    if (!Valid) return;

    Tape.TapeName = TempFilePath("~zokamp.tap");
    Tape.FileHandle = PlainFile::Create(Tape.TapeName);
    if (!Tape.FileHandle.IsOpen() || !Tape.FileHandle.Write(Tape.Header)) {
        Tape.FileHandle.Close();
        ReportError(kCantCreateTape);
        return;
    }
    ReportLine("Processing file:");
    ReportLine("TEMP");
    ReportLine("File type: TEMP");
    ReportLine("..Gathering TAPE data");

    const std::uint8_t* const s = Samples.get();
    const std::int64_t count = DataLength;
    Phase phase = Phase::Gap;
    const int previous = 128;  // the sample before s[0]
    int bitCount = 0;
    int endMarks = 0;
    std::int32_t blocksFound = 0;
    bool overflow = false;
    bool writeFailed = false;
    Tape.DataLength = 0;

    auto endBlock = [&] {
        ++blocksFound;
        if (blocksFound <= static_cast<std::int32_t>(kMaxBlocks)) {
            ReportLine("...." + std::to_string(blocksFound) + ". block found");
            if (overflow) {
                ReportLine("....Block longer than " + std::to_string(kMaxGatheredBlock) +
                           " bytes: the rest was dropped");
            }
            const auto n = static_cast<std::size_t>(blocksFound);
            Tape.SetBlockTableEntry(n, Tape.BlockTableEntry(n - 1) + Tape.DataLength);
            if (Tape.FileHandle.SeekEnd() < 0 ||
                !Tape.FileHandle.Write(std::span(Tape.Data.get(), static_cast<std::size_t>(Tape.DataLength)))) {
                writeFailed = true;
            }
        } else if (blocksFound == static_cast<std::int32_t>(kMaxBlocks) + 1) {
            ReportLine("....More than " + std::to_string(kMaxBlocks) +
                       " blocks: further blocks not saved");
        }
        Tape.Data.reset();
    };

    // A rising crossing closes a cycle of `length` samples.
    auto onCycle = [&](std::int32_t length) {
        const PeriodClass kind = Classify(length);
        switch (phase) {
            case Phase::Gap: break;
            case Phase::LeadIn:
                if (kind == PeriodClass::Sync) phase = Phase::Payload;
                break;
            case Phase::Payload:
                if (kind == PeriodClass::OneBit || kind == PeriodClass::ZeroBit) {
                    Tape.Bits[bitCount++] = kind == PeriodClass::OneBit ? 1 : 0;
                } else if (kind == PeriodClass::Lead) {
                    phase = Phase::Trailer;
                    endMarks = 1;
                }
                break;
            case Phase::Trailer:
                if (kind == PeriodClass::Lead) {
                    ++endMarks;
                } else if (kind == PeriodClass::ZeroBit && endMarks == 4) {
                    endBlock();
                    phase = Phase::Gap;
                }
                break;
        }
        if (bitCount == 8) {
            Tape.JoinBits();
            if (Tape.Data && Tape.DataLength < kMaxGatheredBlock) {
                Tape.Data[static_cast<std::size_t>(Tape.DataLength++)] = static_cast<std::uint8_t>(Tape.CurrentByte);
            } else {
                overflow = true;
            }
            bitCount = 0;
        }
    };

    // The period counter of a cycle is the distance from the last rising
    // crossing; across the skip after a block start it grows by one only,
    // which moving `lastCrossing` along with the skip gives.
    std::int64_t j = 0;
    std::int64_t lastCrossing = 0;
    bool skippedPastEnd = false;
    while (j < count && !writeFailed) {
        if (phase == Phase::Gap) {
            // Between blocks only a start matters; crossings just restart
            // the period counter. The sample before s[0] counts as 128.
            for (; j < count; ++j) {
                const int before = j > 0 ? int{s[j - 1]} : previous;
                if (int{s[j]} - before < kStartFall) break;
                if (before < 128 && s[j] >= 128) lastCrossing = j;
            }
            if (j >= count) break;
            phase = Phase::LeadIn;
            Tape.Data = std::make_unique_for_overwrite<std::uint8_t[]>(kMaxGatheredBlock);
            Tape.DataLength = 0;
            // Bits left over from noise must not begin this block's first byte.
            bitCount = 0;
            overflow = false;
            j += kStartSkip;
            lastCrossing += kStartSkip;
            if (j >= count) {
                skippedPastEnd = true;
                break;
            }
        }
        // Inside a block: on to the next rising crossing (j >= 1 here).
        j = NextRisingCrossing(s, j, count);
        if (j >= count) break;
        onCycle(static_cast<std::int32_t>(std::min<std::int64_t>(j - lastCrossing, INT32_MAX)));
        lastCrossing = j;
        ++j;
    }
    // The end of the recording closes the last cycle, so a block whose end
    // mark runs up to the last sample is still found.
    if (!skippedPastEnd && !writeFailed) {
        onCycle(static_cast<std::int32_t>(std::min<std::int64_t>(count - lastCrossing, INT32_MAX)));
    }

    if (writeFailed) {
        Tape.FileHandle.Close();
        Tape.Data.reset();
        Samples.reset();
        ReportError(kCantCreateTape);
        return;
    }

    ReportLine("..Gathering complete");
    if (blocksFound == 0 && Tape.DataLength == 0) {
        ReportLine("..No TAPE data found");
        ReportLine(kProcessAborted);
        Tape.FileHandle.Close();
        Tape.Data.reset();
        Samples.reset();
        return;
    }

    Tape.Data.reset();
    const bool saved = Tape.FileHandle.Seek(0) && Tape.FileHandle.Write(Tape.Header);
    if (!Tape.FileHandle.Close() || !saved) {
        Samples.reset();
        ReportError(kCantCreateTape);
        return;
    }
    ReportLine("..Saving TEMP file");
    Deck().RepaintDeck();
    FileDialog& dialog = Deck().SaveDialog();
    if (dialog.Execute()) {
        if (CopyFileReplacing(Tape.TapeName, dialog.FileName)) {
            DeleteFileQuietly(Tape.TapeName);
            ReportLine("..File: " + dialog.FileName + " saved");
        } else {
            // The temporary tape file stays, so nothing recorded is lost.
            ReportLine("..File not saved: can't write " + dialog.FileName);
            ReportLine(kProcessTerminated);
            Samples.reset();
            return;
        }
    } else {
        ReportLine("..File not saved");
    }
    ReportLine(kProcessComplete);
    Samples.reset();
}

}  // namespace zoka

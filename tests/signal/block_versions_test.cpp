// Versions of a block: which one is kept, how good chunks of one go into
// another, which pairing of half cycles reads a block whose sync was found
// a half off, and how versions from several passes merge.
#include "signal/block_versions.h"

#include <gtest/gtest.h>

#include "signal/block_merger.h"
#include "signal_fixture.h"

namespace zoka::robust {
namespace {

using test::Bytes;

// A data block of three chunks (256, 256, 88 bytes of data).
const Bytes& Original() {
    static const Bytes block = test::DataBlock(600, 5);
    return block;
}

// Chunk k's data begins at this offset.
std::size_t ChunkData(std::size_t k) { return kFirstChunkOffset + k * kChunkStride + 1; }

Bytes Damaged(std::initializer_list<std::size_t> chunks) {
    Bytes block = Original();
    for (const std::size_t k : chunks) block[ChunkData(k) + 10] ^= 0x40;
    return block;
}

TEST(BlockVersions, PrefersTheVersionWithMoreGoodChunks) {
    const Bytes garbage(600, 0x55);
    const struct {
        const char* name;
        Bytes a, b;
        bool aBetter;
    } cases[] = {
        {"good over one bad chunk", Original(), Damaged({1}), true},
        {"one bad chunk under good", Damaged({1}), Original(), false},
        {"two good chunks over one", Damaged({0}), Damaged({1, 2}), true},
        {"one good chunk under two", Damaged({0, 2}), Damaged({1}), false},
        {"a structure with no good chunk over none", Damaged({0, 1, 2}), garbage, true},
        {"no structure under one with no good chunk", garbage, Damaged({0, 1, 2}), false},
        {"as good: the one found first stays", Damaged({0}), Damaged({2}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Better(CheckBlock(c.a), CheckBlock(c.b)), c.aBetter);
    }
}

TEST(BlockVersions, SplicesChunksThatPassIntoAVersionWhereTheyFail) {
    Bytes otherKind = Original();
    otherKind[kKindOffset] = 2;
    Bytes cutShort = Original();
    cutShort.resize(ChunkData(2) + 20);
    const struct {
        const char* name;
        Bytes into, from;
        bool taken;
        Bytes result;
    } cases[] = {
        {"each has the chunk the other lacks", Damaged({1}), Damaged({0, 2}), true, Original()},
        {"several chunks from one", Damaged({0, 2}), Damaged({1}), true, Original()},
        {"a version cut short gets its last chunk", cutShort, Damaged({0}), true, Original()},
        {"the other fails there too", Damaged({1}), Damaged({1}), false, Damaged({1})},
        {"another kind byte is another block", Damaged({1}), otherKind, false, Damaged({1})},
        {"nothing to take into a good version", Original(), Damaged({0}), false, Original()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes into = c.into;
        const Splice splice = SpliceChunks(into, c.from, [](std::size_t) { return true; });
        EXPECT_EQ(splice.Taken, c.taken);
        EXPECT_FALSE(splice.LengthUnsettled);
        EXPECT_EQ(into, c.result);
    }
}

// The train a block's reading leaves, with `extraHalves` half cycles before
// the data among its halves (1: as a sync found in place leaves it, its
// second half first), and integrated bits `bits`.
DataTrain Train(const Bytes& block, std::size_t extraHalves, const std::vector<std::uint8_t>& bits) {
    test::HalfList halves{0, {}};
    halves.Add(test::kNormal.SyncSecond, extraHalves);
    test::AddBits(halves, test::BitsOf(block), test::kNormal);
    halves.Add(test::kNormal.LeadHalf, 2 * 5);
    DataTrain train;
    train.SyncAt = 1000;
    train.SyncCycle = 30;
    train.LeadCycle = 18;
    train.Halves.assign(halves.Lengths.begin(), halves.Lengths.end());
    train.Bits = bits;
    train.CycleStarts.assign(bits.size(), 0);
    return train;
}

// Where the integrated bits fail, the half cycles are paired as the sync
// was found, one half later and one half earlier: each of those readings
// alone gets the block whose sync was found that far off.
TEST(BlockVersions, PairsHalfCyclesAsTheSyncWasFoundOrOneHalfOff) {
    const struct {
        const char* name;
        std::size_t extraHalves;
        std::size_t first;  // the pairing that reads it
    } cases[] = {
        {"sync in place", 1, 1},
        {"sync found one half early", 2, 2},
        {"sync found one half late", 0, 0},
    };
    const std::vector<std::uint8_t> noise(8 * Original().size(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataTrain train = Train(Original(), c.extraHalves, noise);
        for (const std::size_t first : {0, 1, 2}) {
            EXPECT_EQ(PairedBlock(train, first, true).Check.Good(), first == c.first) << "paired from " << first;
        }
        const DecodedBlock chosen = ChooseVersion(train);
        EXPECT_TRUE(chosen.Check.Good());
        EXPECT_EQ(chosen.Bytes, Original());
    }
}

// The integrated bits fail in one chunk, the paired half cycles in another:
// the version kept takes the other's good chunk.
TEST(BlockVersions, ChoosesTheBestVersionAndTakesInGoodChunksOfTheOthers) {
    const std::vector<std::uint8_t> bits = test::BitsOf(Damaged({0}));
    std::vector<std::uint8_t> withTrailer = bits;
    withTrailer.insert(withTrailer.end(), 5, 0);
    const DecodedBlock chosen = ChooseVersion(Train(Damaged({2}), 1, withTrailer));
    EXPECT_TRUE(chosen.Check.Good());
    EXPECT_EQ(chosen.Bytes, Original());
    EXPECT_EQ(chosen.CountedBytes, Original().size());
}

// A data block of four full chunks whose second chunk ends in zeros and
// whose last two are all zeros: a chunk of zeros has a CRC of 0, so from
// the second chunk's zeros to the block's end every byte, length bytes and
// CRCs included, is 0. Bits shifted anywhere inside that stretch read the
// same. The second chunk's first 200 bytes are random with two of them
// chosen so that their CRC is 0; bytes 100 to 119 are 0x55, as many ones
// as zeros.
const Bytes& ZeroTailBlock() {
    static const Bytes block = [] {
        Bytes block{0x00, 0x6A, 4};
        const Bytes random = test::DataBlock(512, 9);
        const Bytes first(random.begin() + 4, random.begin() + 4 + 256);
        test::AppendChunk(block, first);
        Bytes second(random.begin() + 263, random.begin() + 263 + 200);
        std::fill(second.begin() + 100, second.begin() + 120, 0x55);
        for (std::uint32_t last = 0; ComputeChunkCrc(second) != 0; ++last) {
            second[198] = static_cast<std::uint8_t>(last & 0xFF);
            second[199] = static_cast<std::uint8_t>(last >> 8);
        }
        second.resize(256, 0);
        test::AppendChunk(block, second);
        test::AppendChunk(block, Bytes(256, 0));
        test::AppendChunk(block, Bytes(256, 0));
        return block;
    }();
    return block;
}

// A dropout hides eight bytes of 0x55 in the second chunk. Every count of
// hidden bits from the true one up to dozens more passes the two chunks
// after it, and so do a few less (the end mark's cycles read as zeros):
// the chunks cannot tell the count, so the dropout's length tells it,
// which for as many ones as zeros is exact. The failed chunk is then
// wrong only under the dropout, not shifted from there to the zeros.
TEST(BlockVersions, CountsThatPassEquallyManyChunksLeaveTheCountToTheDropoutsLength) {
    const Bytes& block = ZeroTailBlock();
    const std::size_t second = kFirstChunkOffset + kChunkStride + 1;  // its first data byte
    ASSERT_EQ(ComputeChunkCrc(std::span(block).subspan(second, 256)), 0);
    const std::size_t from = 8 * (second + 106);
    const std::size_t hidden = 64;
    std::vector<std::uint8_t> bits = test::BitsOf(block);
    bits.insert(bits.end(), 5, 0);  // the end mark
    double gapLength = 0;
    for (std::size_t i = from; i < from + hidden; ++i) gapLength += bits[i] != 0 ? 14 : 22;
    bits.erase(bits.begin() + static_cast<std::ptrdiff_t>(from),
               bits.begin() + static_cast<std::ptrdiff_t>(from + hidden));
    DataTrain train;
    train.SyncAt = 1000;
    train.SyncCycle = 30;
    train.LeadCycle = 18;
    train.Bits = bits;
    train.CycleStarts.assign(bits.size(), 0);
    train.Gaps = {{from, gapLength}};

    std::vector<double> starts;
    const DecodedBlock read = BlockFromBits(BitsAcrossGaps(train, starts), starts);
    EXPECT_EQ(starts.size(), bits.size() + hidden);
    EXPECT_EQ(read.Check.GoodChunks, 3);
    ASSERT_EQ(read.Bytes.size(), block.size());
    // The bytes under the dropout are left as zeros; every other byte is the block's.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const bool underDropout = i >= second + 106 && i < second + 114;
        wrong += read.Bytes[i] != (underDropout ? 0 : block[i]) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
}

// A damaged stretch where the decider read a cycle too many or too few
// fails every chunk after it, though their bits are right: the bits after
// the chunk with the slip are put back in place, and only that chunk fails.
TEST(BlockVersions, ChunksAfterASlipOfTheBitTimingPassAgain) {
    const Bytes block = test::DataBlock(6 * 256, 9);  // six full chunks
    const std::vector<std::uint8_t> original = test::BitsOf(block);
    // Bit `chunk` * 2072 + `bit` of the original, inside chunk `chunk`.
    auto bitIn = [](std::size_t chunk, std::size_t bit) { return 8 * ChunkData(chunk) + bit; };
    const struct {
        const char* name;
        std::vector<std::pair<std::size_t, int>> slips;  // where, and cycles read too many (or too few)
        std::vector<bool> passing;                        // chunk by chunk, after mending
        std::size_t extraCycles = 0;                      // read after the block's last byte
    } cases[] = {
        {"a cycle too few", {{bitIn(1, 700), -1}}, {true, false, true, true, true, true}},
        {"a cycle too many", {{bitIn(1, 700), 1}}, {true, false, true, true, true, true}},
        {"three too few", {{bitIn(0, 40), -3}}, {false, true, true, true, true, true}},
        {"slips in two chunks", {{bitIn(0, 5), 2}, {bitIn(3, 2000), -1}}, {false, true, true, false, true, true}},
        // With a second slip in the chunk after next, nothing confirms the
        // first: only the chunks after the second come back.
        {"slips two chunks apart", {{bitIn(1, 5), 2}, {bitIn(3, 2000), -1}}, {true, false, false, false, true, true}},
        // Before the last chunk, the block must also end where its count
        // of cycles says; in the last chunk nothing confirms a slip.
        {"before the last chunk", {{bitIn(4, 300), 1}}, {true, true, true, true, false, true}},
        {"before the last chunk, more cycles than the block holds", {{bitIn(4, 300), 1}},
         {true, true, true, true, false, false}, 40},
        {"in the last chunk", {{bitIn(5, 300), -2}}, {true, true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bits = original;
        // From the last slip back, so that the places stay the original's.
        for (auto slip = c.slips.rbegin(); slip != c.slips.rend(); ++slip) {
            const auto at = static_cast<std::ptrdiff_t>(slip->first);
            if (slip->second > 0) {
                bits.insert(bits.begin() + at, static_cast<std::size_t>(slip->second), 1);
            } else {
                bits.erase(bits.begin() + at, bits.begin() + at - slip->second);
            }
        }
        bits.resize(bits.size() + c.extraCycles, 0);
        std::vector<double> starts(bits.size());
        for (std::size_t i = 0; i < starts.size(); ++i) starts[i] = 18.0 * static_cast<double>(i);
        const DecodedBlock read = BlockFromBits(bits, starts);
        const TapeBlock mended(read.Bytes);
        ASSERT_EQ(mended.ChunkCount(), c.passing.size());
        for (std::size_t k = 0; k < c.passing.size(); ++k) {
            EXPECT_EQ(ChunkPasses(mended, k), c.passing[k]) << "chunk " << k;
            // A passing chunk holds the original's bytes, in the original's place.
            if (c.passing[k]) {
                EXPECT_TRUE(std::equal(block.begin() + ChunkData(k), block.begin() + ChunkData(k) + 256,
                                       read.Bytes.begin() + ChunkData(k)))
                    << "chunk " << k;
            }
        }
        // Mended, the block ends where the original does.
        if (c.passing.back()) {
            EXPECT_EQ(read.Bytes.size(), block.size());
        }
    }
}

// Random bits after a failed chunk pass under no slip: nothing is mended.
TEST(BlockVersions, NoSlipIsMendedWhereNoChunkAfterItPasses) {
    const Bytes block = test::DataBlock(6 * 256, 9);
    std::vector<std::uint8_t> bits = test::BitsOf(block);
    std::uint32_t state = 7;
    for (std::size_t i = 8 * ChunkData(1) + 100; i < bits.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bits[i] = static_cast<std::uint8_t>(state >> 31);
    }
    const std::vector<std::uint8_t> before = bits;
    std::vector<double> starts(bits.size(), 0.0);
    EXPECT_EQ(MendSlips(bits, starts), 0u);
    EXPECT_EQ(bits, before);
}

// Four lead cycles right after the block's bytes mark its end.
TEST(BlockVersions, FindsTheEndMarkAfterTheLastByte) {
    const std::vector<std::size_t> places = TrailerPlaces(Train(Original(), 1, {}));
    EXPECT_NE(std::find(places.begin(), places.end(), Original().size()), places.end());
    EXPECT_EQ(std::find(places.begin(), places.end(), Original().size() - 1), places.end());
}

// A version whose block lasts 3 seconds from its sync.
DecodedBlock Version(const Bytes& bytes, double syncSeconds) {
    DecodedBlock block;
    block.Bytes = bytes;
    block.Check = CheckBlock(bytes);
    block.CountedBytes = bytes.size();
    block.SyncAt = syncSeconds * 44100;
    block.LeadStart = block.SyncAt - 44100;
    block.End = block.SyncAt + 3 * 44100;
    block.LeadCycle = 18;
    return block;
}

TEST(BlockMerger, MergesVersionsOfOneBlockAndKeepsOthersApart) {
    const struct {
        const char* name;
        double secondSync;
        std::size_t entries;
    } cases[] = {
        {"syncs close together", 10.3, 1},
        {"one sync inside the other's block", 12, 1},
        {"syncs far apart", 13.5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockMerger merger(44100);
        merger.Add(Version(Damaged({1}), 10), 0);
        merger.Add(Version(Damaged({0, 2}), c.secondSync), 0);
        ASSERT_EQ(merger.Entries().size(), c.entries);
        if (c.entries == 1) {
            const RecoveredBlock& block = merger.Entries()[0].Block;
            EXPECT_TRUE(block.Good());
            EXPECT_EQ(block.Bytes, Original());
            EXPECT_EQ(block.Passes, 2);
        } else {
            EXPECT_LT(merger.Entries()[0].SyncSeconds, merger.Entries()[1].SyncSeconds);
        }
    }
}

// A data block of 256, 256 and 88 bytes whose last chunk holds 60 bytes
// whose CRC is 0, then zeros: it passes its CRC whatever its length byte
// says from 60 to 88, and only the recording tells where the block ends.
const Bytes& ZeroEndedBlock() {
    static const Bytes block = [] {
        Bytes block(Original().begin(), Original().begin() + static_cast<std::ptrdiff_t>(ChunkData(2) - 1));
        Bytes last(Original().begin() + static_cast<std::ptrdiff_t>(ChunkData(2)),
                   Original().begin() + static_cast<std::ptrdiff_t>(ChunkData(2) + 60));
        for (std::uint32_t value = 0; ComputeChunkCrc(last) != 0; ++value) {
            last[58] = static_cast<std::uint8_t>(value & 0xFF);
            last[59] = static_cast<std::uint8_t>(value >> 8);
        }
        last.resize(88, 0);
        test::AppendChunk(block, last);
        return block;
    }();
    return block;
}

// The block with byte 10 of each chunk in `damaged` changed and its last
// chunk's length byte set to `lastLength`, cut where that length ends it.
Bytes ZeroEndedVersion(std::initializer_list<std::size_t> damaged, std::uint8_t lastLength) {
    Bytes block = ZeroEndedBlock();
    for (const std::size_t k : damaged) block[ChunkData(k) + 10] ^= 0x40;
    block[ChunkData(2) - 1] = lastLength;
    block.resize(std::min(block.size(), ChunkData(2) + lastLength + 2));
    return block;
}

// Versions of one block whose last chunks declare different lengths, each
// passing its CRC where it is whole: the length byte is covered by no CRC,
// so a last chunk is taken from another version only when the recording's
// count of cycles confirms its length and not the kept one's. Where it
// confirms both (a length one byte off), neither is trusted and the block
// fails.
TEST(BlockMerger, TakesALastChunkOnlyWhereTheRecordingConfirmsItsLength) {
    const Bytes& block = ZeroEndedBlock();
    ASSERT_EQ(block.size(), 612u);
    ASSERT_TRUE(CheckBlock(ZeroEndedVersion({}, 80)).Good());
    const struct {
        const char* name;
        Bytes kept, offered;
        bool good;
        Bytes result;
    } cases[] = {
        {"offered one byte short", ZeroEndedVersion({2}, 88), ZeroEndedVersion({0}, 87), false,
         ZeroEndedVersion({2}, 88)},
        {"offered eight bytes short", ZeroEndedVersion({2}, 88), ZeroEndedVersion({0}, 80), false,
         ZeroEndedVersion({2}, 88)},
        {"kept eight bytes short", ZeroEndedVersion({0}, 80), ZeroEndedVersion({1}, 88), true, block},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockMerger merger(44100);
        // Both recordings count the cycles of all 612 bytes.
        DecodedBlock kept = Version(c.kept, 10);
        kept.CountedBytes = block.size();
        DecodedBlock offered = Version(c.offered, 10.3);
        offered.CountedBytes = block.size();
        merger.Add(std::move(kept), 0);
        merger.Add(std::move(offered), 0);
        ASSERT_EQ(merger.Entries().size(), 1u);
        const RecoveredBlock& merged = merger.Entries()[0].Block;
        EXPECT_EQ(merged.Good(), c.good);
        EXPECT_EQ(merged.Bytes, c.result);
    }
}

// A block is reported where the version kept was read. Only another
// reading of the same lead-in can move its start earlier: a pass that read
// the block again from inside its lead-in found the lead-in later, and one
// of the same sync, or one whose sync lay in that lead-in, knows where it
// began. A version that merely spans the block (read on from an earlier
// lead-in whose end was lost) does not.
TEST(BlockMerger, ABlockStartsWhereTheVersionKeptWasRead) {
    const struct {
        const char* name;
        double failedSync, failedStart, failedEnd;
        double goodSync, goodStart;
        bool goodCut;  // read from a stretch that began inside its lead-in
        double start;
    } cases[] = {
        {"read on from an earlier lead-in", 2.3, 0.3, 60, 50, 48, false, 48},
        {"read on from an earlier lead-in, read again from inside its own", 2.3, 0.3, 60, 50, 49.65, true, 49.65},
        {"read again from inside its lead-in, same sync", 50, 48, 53, 50.002, 49.65, true, 48},
        {"read again from inside its lead-in, after a false sync there", 49.8, 48, 53, 50, 49.65, true, 48},
    };
    for (const auto& c : cases) {
        for (const bool goodFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (goodFirst ? ", good version first" : ""));
            DecodedBlock failed = Version(Damaged({1}), c.failedSync);
            failed.LeadStart = c.failedStart * 44100;
            failed.End = c.failedEnd * 44100;
            DecodedBlock good = Version(Original(), c.goodSync);
            good.LeadStart = c.goodStart * 44100;
            good.LeadInCut = c.goodCut;
            BlockMerger merger(44100);
            if (goodFirst) merger.Add(std::move(good), 1);
            merger.Add(std::move(failed), 0);
            if (!goodFirst) merger.Add(std::move(good), 1);
            ASSERT_EQ(merger.Entries().size(), 1u);
            const RecoveredBlock& block = merger.Entries()[0].Block;
            EXPECT_TRUE(block.Good());
            EXPECT_EQ(block.Channel, 1);
            EXPECT_NEAR(block.StartSeconds, c.start, 1e-6);
            EXPECT_NEAR(block.EndSeconds, c.goodSync + 3, 1e-6);
        }
    }
}

}  // namespace
}  // namespace zoka::robust

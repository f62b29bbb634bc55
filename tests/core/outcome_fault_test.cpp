// What zoka-tape says and leaves on disk when something goes wrong: each
// row runs the real binary on a small fixture and checks the exit status,
// the closing line, the lines that say what was lost, and the files
// afterwards (the whole result, or the old file byte for byte), with no
// partial file or run folder left anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "conversion/block_fixture.h"
#include "operations/playback.h"
#include "support/recording_reporter.h"
#include "support/tape_builder.h"
#include "support/tool_test.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using Lines = std::vector<std::string>;

// The encoder's signal of `tape`, as a WAV file in `tree`.
void EncodeInto(const test::TempTree& tree, const Bytes& tape, const std::string& wave, TapeSpeed speed) {
    test::WriteFile(tree / "encode-me.tap", tape);
    PlaybackRequest request{tree / "encode-me.tap", speed, {}, tree / wave};
    test::RecordingReporter reporter;
    ASSERT_TRUE(BuildPlayback(request, reporter).Complete());
    fs::remove(tree / "encode-me.tap");
}

const Bytes& OldFile() {
    static const Bytes old = test::AsBytes("the user's file from before\n");
    return old;
}

// Forty blocks: ten files of a header and three data blocks, more than one
// tape file holds.
std::vector<Bytes> SideOfFortyBlocks(std::size_t fullBlock = 4096) {
    std::vector<Bytes> blocks;
    for (int file = 0; file < 10; ++file) {
        blocks.push_back(test::HeaderBlock("SIDE" + std::to_string(file)));
        for (int n = 0; n < 3; ++n) {
            blocks.push_back(test::DataBlock(test::RandomBytes(n < 2 ? fullBlock : 5, file * 3 + n)));
        }
    }
    return blocks;
}

// Forty short blocks: twenty files of a header and one data block, quick to
// recover.
std::vector<Bytes> SideOfFortyShortBlocks() {
    std::vector<Bytes> blocks;
    for (int file = 0; file < 20; ++file) {
        blocks.push_back(test::HeaderBlock("SIDE" + std::to_string(file)));
        blocks.push_back(test::DataBlock(test::RandomBytes(200, file)));
    }
    return blocks;
}

// The encoder's samples of `blocks` (at most a tape's 31), without a header.
Bytes EncodedSamples(const test::TempTree& tree, const std::vector<Bytes>& blocks) {
    EncodeInto(tree, test::TapeOfBlocks(blocks), "part.wav", TapeSpeed::Normal);
    const Bytes wave = test::ReadFile(tree / "part.wav");
    fs::remove(tree / "part.wav");
    return Bytes(wave.begin() + 44, wave.end());
}

const std::vector<Bytes>& SmallTape() {
    static const std::vector<Bytes> blocks{test::HeaderBlock("GAME"), test::DataBlock(test::RandomBytes(600, 2))};
    return blocks;
}

struct FaultCase {
    const char* name;
    std::function<void(const test::TempTree&)> setup;
    std::string arguments;
    std::string shell;  // run before zoka-tape in its shell
    int status;
    std::string lastLine;
    Lines said;  // lines that must be in the report
    std::function<void(const test::TempTree&)> check;
};

class OutcomeFaultTest : public test::ToolTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Files anywhere under the test's folder that a run must never leave.
    std::vector<fs::path> Strays() {
        std::vector<fs::path> strays;
        for (const auto& entry : fs::recursive_directory_iterator(tree.Root())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".~zoka-", 0) == 0) strays.push_back(entry.path());
            if (name.rfind("run-", 0) == 0 && entry.path().parent_path().filename() == "zoka" &&
                !fs::is_empty(entry.path())) {
                strays.push_back(entry.path());
            }
        }
        return strays;
    }
};

TEST_P(OutcomeFaultTest, SaysWhatWasLostAndLeavesWholeFiles) {
    const FaultCase& c = GetParam();
    fs::create_directories(tree / "runtime");
    c.setup(tree);
    const test::CommandResult result =
        Tool(c.arguments, "export XDG_RUNTIME_DIR=" + test::Quote((tree / "runtime").string()) + "; " + c.shell);
    const Lines lines = result.Lines();
    EXPECT_EQ(result.Status, c.status) << result.Out << Err();
    ASSERT_FALSE(lines.empty()) << Err();
    EXPECT_EQ(lines.back(), c.lastLine) << result.Out;
    for (std::string line : c.said) {
        // $WORK stands for the test's folder, where the run starts.
        if (const std::size_t at = line.find("$WORK"); at != std::string::npos)
            line.replace(at, 5, tree.Root().string());
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << result.Out;
    }
    c.check(tree);
    EXPECT_EQ(Strays(), std::vector<fs::path>{});
}

// A ulimit on file sizes, with the signal it raises ignored, makes every
// write past it fail with "File too large": a full disk without privileges.
constexpr const char* kFourKilobytesLeft = "trap '' XFSZ; ulimit -f 8;";
constexpr const char* kOneKilobyteLeft = "trap '' XFSZ; ulimit -f 2;";

const auto kNothing = [](const test::TempTree&) {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, OutcomeFaultTest,
    ::testing::Values(
        // A chunk read wrongly: the tape is kept for a closer look, but the run failed.
        FaultCase{"decodeClickedChunk",
                  [](const test::TempTree& tree) {
                      EncodeInto(tree, test::TapeOfBlocks(SmallTape()), "rec.wav", TapeSpeed::Normal);
                      Bytes wave = test::ReadFile(tree / "rec.wav");
                      // A click in the middle of the data block's first chunk.
                      const std::size_t at = wave.size() - 5000;
                      std::fill(wave.begin() + static_cast<std::ptrdiff_t>(at),
                                wave.begin() + static_cast<std::ptrdiff_t>(at) + 40, std::uint8_t{255});
                      test::WriteFile(tree / "rec.wav", wave);
                  },
                  "decode rec.wav back.tap", "", 1, "Process TERMINATED",
                  {"..1 of 2 blocks failed", "..Use zoka-tape recover"},
                  [](const test::TempTree& tree) {
                      const std::vector<Bytes> saved = test::BlocksOf(test::ReadFile(tree / "back.tap"));
                      ASSERT_EQ(saved.size(), 2u);
                      EXPECT_EQ(saved[0], SmallTape()[0]);
                      EXPECT_NE(saved[1], SmallTape()[1]);
                  }},
        // A block of no bytes at the start would end the tape's table there.
        FaultCase{"decodeDamagedStart",
                  [](const test::TempTree& tree) {
                      test::SignalBuilder signal;
                      signal.Block(Bytes{}).Level(128, 2000);
                      for (const Bytes& block : SmallTape()) signal.Block(block).Level(128, 2000);
                      test::WriteFile(tree / "rec.wav", test::WaveFile(signal.Samples()));
                  },
                  "decode rec.wav back.tap", "", 1, "Process TERMINATED",
                  {"....Block 1: no bytes, not saved"},
                  [](const test::TempTree& tree) {
                      EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "back.tap")), SmallTape());
                  }},
        // A whole side: two tape files, both complete, nothing dropped.
        FaultCase{"decodeSideOfFortyBlocks",
                  [](const test::TempTree& tree) {
                      test::SignalBuilder signal;
                      for (const Bytes& block : SideOfFortyBlocks()) signal.Block(block, 300).Level(151, 100);
                      test::WriteFile(tree / "side.wav", test::WaveFile(signal.Samples()));
                  },
                  "decode side.wav side.tap", "", 0, "Process complete",
                  {"..40 blocks: more than one tape file holds, saved as 2 tape files"},
                  [](const test::TempTree& tree) {
                      const std::vector<Bytes> all = SideOfFortyBlocks();
                      EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "side.tap")),
                                std::vector<Bytes>(all.begin(), all.begin() + 28));
                      EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "side-2.tap")),
                                std::vector<Bytes>(all.begin() + 28, all.end()));
                  }},
        FaultCase{"recoverSideOfFortyBlocks",
                  [](const test::TempTree& tree) {
                      // A side as a computer saves it, in two halves of twenty blocks.
                      const std::vector<Bytes> all = SideOfFortyShortBlocks();
                      Bytes samples = EncodedSamples(tree, {all.begin(), all.begin() + 20});
                      const Bytes second = EncodedSamples(tree, {all.begin() + 20, all.end()});
                      samples.insert(samples.end(), 50000, 128);
                      samples.insert(samples.end(), second.begin(), second.end());
                      test::WriteFile(tree / "side.wav", test::WaveFile(samples));
                  },
                  "recover side.wav side.tap", "", 0, "Process complete",
                  {"..40 blocks: 40 good, 0 failed"},
                  [](const test::TempTree& tree) {
                      const std::vector<Bytes> all = SideOfFortyShortBlocks();
                      EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "side.tap")),
                                std::vector<Bytes>(all.begin(), all.begin() + 30));
                      EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "side-2.tap")),
                                std::vector<Bytes>(all.begin() + 30, all.end()));
                  }},
        // Inputs are never outputs, also through a link.
        FaultCase{"decodeOntoItsRecording",
                  [](const test::TempTree& tree) { test::WriteFile(tree / "x.wav", test::WaveFile(Bytes(100, 128))); },
                  "decode x.wav x.wav", "", 1, "Process TERMINATED", {"..TAPE is the same file as the recording"},
                  [](const test::TempTree& tree) {
                      EXPECT_EQ(test::ReadFile(tree / "x.wav"), test::WaveFile(Bytes(100, 128)));
                  }},
        FaultCase{"decodeOntoALinkToItsRecording",
                  [](const test::TempTree& tree) {
                      test::WriteFile(tree / "x.wav", test::WaveFile(Bytes(100, 128)));
                      fs::create_symlink(tree / "x.wav", tree / "link.tap");
                  },
                  "decode x.wav link.tap", "", 1, "Process TERMINATED", {"..TAPE is the same file as the recording"},
                  [](const test::TempTree& tree) {
                      EXPECT_EQ(test::ReadFile(tree / "x.wav"), test::WaveFile(Bytes(100, 128)));
                  }},
        FaultCase{"buildOntoItself",
                  [](const test::TempTree& tree) { test::WriteFile(tree / "t.tap", test::TapeOfBlocks(SmallTape())); },
                  "build t.tap t.tap", "", 1, "Process TERMINATED", {"..TAPE is the same file as t.tap"},
                  [](const test::TempTree& tree) {
                      EXPECT_EQ(test::ReadFile(tree / "t.tap"), test::TapeOfBlocks(SmallTape()));
                  }},
        FaultCase{"encodeOntoItsTape",
                  [](const test::TempTree& tree) { test::WriteFile(tree / "e.tap", test::TapeOfBlocks(SmallTape())); },
                  "encode e.tap e.tap", "", 1, "Process TERMINATED", {"..WAVE is the same file as the tape"},
                  [](const test::TempTree& tree) {
                      EXPECT_EQ(test::ReadFile(tree / "e.tap"), test::TapeOfBlocks(SmallTape()));
                  }},
        FaultCase{"plotOntoTheTape",
                  [](const test::TempTree& tree) {
                      EncodeInto(tree, test::TapeOfBlocks(SmallTape()), "y.wav", TapeSpeed::Normal);
                      test::WriteFile(tree / "o.tap", OldFile());
                  },
                  "recover --plot o.tap y.wav o.tap", "", 1, "Process TERMINATED", {"..Plot is the same file as the tape"},
                  [](const test::TempTree& tree) { EXPECT_EQ(test::ReadFile(tree / "o.tap"), OldFile()); }},
        // A full disk: the old file stays byte for byte, no partial file.
        FaultCase{"encodeOnAFullDisk",
                  [](const test::TempTree& tree) {
                      test::WriteFile(tree / "t.tap", test::TapeOfBlocks(SmallTape()));
                      test::WriteFile(tree / "out.wav", OldFile());
                  },
                  "encode t.tap out.wav", kFourKilobytesLeft, 1, "Process TERMINATED",
                  {"Can't create WAVE: $WORK/out.wav: File too large"},
                  [](const test::TempTree& tree) { EXPECT_EQ(test::ReadFile(tree / "out.wav"), OldFile()); }},
        FaultCase{"buildOnAFullDisk",
                  [](const test::TempTree& tree) {
                      test::WriteFile(tree / "big.bin", test::RandomBytes(9000, 4));
                      test::WriteFile(tree / "t.tap", OldFile());
                  },
                  "build t.tap big.bin", kFourKilobytesLeft, 1, "Process TERMINATED", {},
                  [](const test::TempTree& tree) { EXPECT_EQ(test::ReadFile(tree / "t.tap"), OldFile()); }},
        FaultCase{"plotOnAFullDisk",
                  [](const test::TempTree& tree) {
                      EncodeInto(tree, test::TapeOfBlocks({test::HeaderBlock("A")}), "y.wav", TapeSpeed::Normal);
                      test::WriteFile(tree / "p.svg", OldFile());
                  },
                  "recover --plot=p.svg y.wav o.tap", kOneKilobyteLeft, 1, "Process TERMINATED",
                  {"..Can't write plot: $WORK/p.svg: File too large"},
                  [](const test::TempTree& tree) {
                      EXPECT_EQ(test::ReadFile(tree / "p.svg"), OldFile());
                      EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "o.tap")),
                                std::vector<Bytes>{test::HeaderBlock("A")});
                  }},
        // Nothing to play, or not all of it.
        FaultCase{"encodeEmptyFile",
                  [](const test::TempTree& tree) { test::WriteFile(tree / "empty.tap", {}); },
                  "encode empty.tap out.wav", "", 1, "Process TERMINATED", {"..Empty file: nothing to play"},
                  [](const test::TempTree& tree) { EXPECT_FALSE(fs::exists(tree / "out.wav")); }},
        FaultCase{"encodeDamagedTable",
                  [](const test::TempTree& tree) {
                      Bytes tape = test::TapeOfBlocks({test::HeaderBlock("A"), test::HeaderBlock("B"),
                                                       test::HeaderBlock("C")});
                      tape.resize(tape.size() - 1);
                      test::WriteFile(tree / "t.tap", tape);
                  },
                  "encode --speed=max t.tap out.wav", "", 1, "Process TERMINATED",
                  {"..Block table damaged: 2 of 3 blocks used", "..Block 3 not played"},
                  [](const test::TempTree& tree) { EXPECT_GT(fs::file_size(tree / "out.wav"), 44u); }},
        // A name stored on a tape is shown, never obeyed by the terminal;
        // the file on disk keeps it as stored.
        FaultCase{"extractControlCharacters",
                  [](const test::TempTree& tree) {
                      test::WriteFile(tree / "t.tap", test::TapeOfBlocks({test::HeaderBlock("A\x1b[31mB\nC"),
                                                                          test::DataBlock({1, 2, 3})}));
                  },
                  "extract t.tap out", "", 0, "Process complete", {"....A\\x1B[31mB\\x0AC"},
                  [](const test::TempTree& tree) {
                      EXPECT_EQ(test::ReadFile(tree / "out" / "A\x1b[31mB\nC"), (Bytes{1, 2, 3}));
                  }},
        // A file on the tape named like the tape itself never replaces it.
        FaultCase{"extractOntoItsTape",
                  [](const test::TempTree& tree) {
                      test::WriteFile(tree / "t.tap", test::TapeOfBlocks({test::HeaderBlock("t.tap"),
                                                                          test::DataBlock({4, 5})}));
                  },
                  "extract t.tap .", "", 0, "Process complete",
                  {"....t.tap~2: the name t.tap is the tape being extracted"},
                  [](const test::TempTree& tree) {
                      EXPECT_EQ(test::ReadFile(tree / "t.tap"),
                                test::TapeOfBlocks({test::HeaderBlock("t.tap"), test::DataBlock({4, 5})}));
                      EXPECT_EQ(test::ReadFile(tree / "t.tap~2"), (Bytes{4, 5}));
                  }},
        FaultCase{"infoControlCharacters",
                  [](const test::TempTree& tree) {
                      test::WriteFile(tree / "t.tap", test::TapeOfBlocks({test::HeaderBlock("\x9b" "2J\x7f")}));
                  },
                  "info t.tap", "", 0,
                  "    starts 0:00 half, 0:00 normal, 0:00 max; lasts 0:05 half, 0:03 normal, 0:02 max",
                  {"Block 1: offset 0, length 12, header block \"\\x9B2J\\x7F\"",
                   "File 1: \"\\x9B2J\\x7F\", block 1, 0 bytes"},
                  kNothing},
        // Options as Unix programs take them.
        FaultCase{"optionsEnd",
                  [](const test::TempTree& tree) { test::WriteFile(tree / "-x.bin", {7}); },
                  "build -- -t.tap -x.bin", "", 0, "Process complete", {"File: -t.tap saved"},
                  [](const test::TempTree& tree) {
                      EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "-t.tap")),
                                (std::vector<Bytes>{test::HeaderBlock("-x.bin"), test::DataBlock({7})}));
                      EXPECT_FALSE(fs::exists(tree / "--"));
                  }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace zoka

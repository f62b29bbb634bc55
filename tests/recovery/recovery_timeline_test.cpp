// The picture of a recovery: its bars, chunk ticks and time axis lie where
// the recording's blocks are, the level follows the recording, and no two
// of its texts overlap, however close the histogram's markers or long the
// recording.
#include "operations/recovery_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "operations/recovery.h"
#include "operations/timeline_svg.h"
#include "recordings.h"
#include "signal/encoder.h"
#include "support/recording_reporter.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// One element of the SVG: its name, attributes and, for a text, its words.
struct Element {
    std::string Name;
    std::map<std::string, std::string> Attributes;
    std::string Text;

    double Number(const std::string& name) const { return std::stod(Attributes.at(name)); }
    bool HasClass(const std::string& cls) const {
        const auto found = Attributes.find("class");
        if (found == Attributes.end()) return false;
        return (" " + found->second + " ").find(" " + cls + " ") != std::string::npos;
    }
};

std::string Unescaped(std::string text) {
    for (const auto& [entity, character] :
         {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, entity.size(), character);
        }
    }
    return text;
}

std::vector<Element> Elements(const std::string& svg) {
    static const std::regex element(R"(<(rect|line|text)\b([^>]*?)/?>(?:([^<]*)</text>)?)");
    static const std::regex attribute(R"re(([\w-]+)="([^"]*)")re");
    std::vector<Element> elements;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
        Element e;
        e.Name = (*it)[1];
        const std::string attributes = (*it)[2];
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             a != std::sregex_iterator(); ++a) {
            e.Attributes[(*a)[1]] = (*a)[2];
        }
        e.Text = Unescaped((*it)[3]);
        elements.push_back(std::move(e));
    }
    return elements;
}

std::vector<Element> WithClass(const std::vector<Element>& elements, const std::string& cls) {
    std::vector<Element> found;
    for (const Element& e : elements) {
        if (e.HasClass(cls)) found.push_back(e);
    }
    return found;
}

// The box a text takes: a monospace character is 0.6 of the font size
// wide; the text reaches a font size above its baseline and a fifth below.
struct Box {
    double Left, Top, Right, Bottom;
};

std::size_t Characters(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

Box BoxOf(const Element& text) {
    EXPECT_EQ(text.Attributes.at("font-family"), "monospace");
    const double size = text.Number("font-size");
    const double width = 0.6 * size * static_cast<double>(Characters(text.Text));
    const std::string& anchor = text.Attributes.at("text-anchor");
    double left = text.Number("x");
    if (anchor == "middle") left -= width / 2;
    if (anchor == "end") left -= width;
    const double y = text.Number("y");
    return {left, y - size, left + width, y + 0.2 * size};
}

// Every pair of texts that overlap, and every text outside the picture.
std::vector<std::string> Collisions(const std::string& svg) {
    const std::vector<Element> texts = [&] {
        std::vector<Element> all;
        for (const Element& e : Elements(svg)) {
            if (e.Name == "text") all.push_back(e);
        }
        return all;
    }();
    EXPECT_FALSE(texts.empty());
    // The picture's width, from the svg element's own.
    const double width = std::stod(svg.substr(svg.find("width=\"") + 7));
    std::vector<std::string> found;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Box a = BoxOf(texts[i]);
        if (a.Left < 0 || a.Right > width) found.push_back("\"" + texts[i].Text + "\" leaves the picture");
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const Box b = BoxOf(texts[j]);
            if (a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom) {
                found.push_back("\"" + texts[i].Text + "\" overlaps \"" + texts[j].Text + "\"");
            }
        }
    }
    return found;
}

// The time axis: x = Origin + Scale * seconds, read from its m:ss labels.
struct Axis {
    double Origin, Scale;
    double X(double seconds) const { return Origin + Scale * seconds; }
};

Axis TimeAxis(const std::vector<Element>& elements) {
    const std::vector<Element> ticks = WithClass(elements, "time");
    EXPECT_GE(ticks.size(), 2u);
    if (ticks.size() < 2) return {0, 1};
    auto seconds = [](const std::string& text) {
        const std::size_t colon = text.find(':');
        return std::stod(text.substr(0, colon)) * 60 + std::stod(text.substr(colon + 1));
    };
    const double t0 = seconds(ticks.front().Text), t1 = seconds(ticks.back().Text);
    const double x0 = ticks.front().Number("x"), x1 = ticks.back().Number("x");
    return {x0 - t0 * (x1 - x0) / (t1 - t0), (x1 - x0) / (t1 - t0)};
}

// A tape of two files, as the encoder writes it at Normal speed, where
// each block lies in it, and where each chunk of its data begins.
struct TapeOnRecording {
    Bytes Signal;
    struct Place {
        double Start, End;                // of its lead-in and of its end mark, in seconds
        std::vector<double> ChunkStarts;  // of each chunk's length byte
    };
    std::vector<Place> Blocks;
};

TapeOnRecording Encoded(const std::vector<Bytes>& blocks, const std::set<std::size_t>& gone) {
    const CycleLengths lengths = CycleLengthsFor(TapeSpeed::Normal);
    TapeOnRecording tape;
    Bytes block;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        EncodeBlock(blocks[n], n > 0, lengths, block);
        const double offset = static_cast<double>(tape.Signal.size());
        const double leadStart = offset + (n > 0 ? kGapSamples : 0);
        // Each bit is one cycle, least significant bit first.
        double at = leadStart + kLeadCycles * lengths.Lead + lengths.Sync;
        TapeOnRecording::Place place{leadStart / 44100, (offset + static_cast<double>(block.size())) / 44100, {}};
        const std::size_t chunks = blocks[n][kKindOffset] == 0 ? 1 : blocks[n][kKindOffset];
        for (std::size_t byte = 0; byte < blocks[n].size(); ++byte) {
            if (byte >= kFirstChunkOffset && (byte - kFirstChunkOffset) % 259 == 0 &&
                place.ChunkStarts.size() < chunks) {
                place.ChunkStarts.push_back(at / 44100);
            }
            for (int bit = 0; bit < 8; ++bit) at += (blocks[n][byte] >> bit & 1) ? lengths.One : lengths.Zero;
        }
        if (gone.count(n) != 0) std::fill(block.begin(), block.end(), std::uint8_t{128});
        tape.Signal.insert(tape.Signal.end(), block.begin(), block.end());
        tape.Blocks.push_back(std::move(place));
    }
    return tape;
}

const std::vector<Bytes>& TwoFiles() {
    static const std::vector<Bytes> blocks{test::HeaderBlock("ONE"), test::DataBlock(test::RandomBytes(4096, 11)),
                                           test::DataBlock(test::RandomBytes(700, 12)), test::HeaderBlock("TWO"),
                                           test::DataBlock(test::RandomBytes(3000, 13))};
    return blocks;
}

class RecoveryTimelineTest : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    test::ScriptedSaveName save;
    test::TempTree tree;

    Recovery Recover(const Bytes& wave) { return RecoverTakes({wave}); }
    Recovery RecoverTakes(const std::vector<Bytes>& waves) {
        std::vector<fs::path> takes;
        for (std::size_t t = 0; t < waves.size(); ++t) {
            takes.push_back(tree / ("take" + std::to_string(t + 1) + ".wav"));
            test::WriteFile(takes.back(), waves[t]);
        }
        save.Answer = tree / "out.tap";
        return RecoverRecording(RecoverRequest{takes, tree.Root(), save.Chooser()}, reporter);
    }
};

// Two takes of one tape, the second begun 1.3 s later, each with a dropout
// in another chunk of the full data block, and the first without the
// second file's header: merged, the data block is repaired, and every bar
// lies on the first take's time, the header's from the second take too.
TEST_F(RecoveryTimelineTest, ARepairedBlockLiesOnTheFirstTakesTime) {
    const TapeOnRecording tape = Encoded(TwoFiles(), {});
    const std::vector<double>& chunks = tape.Blocks[1].ChunkStarts;
    constexpr double kLater = 1.3;
    auto take = [&](const Bytes& encoded, double dropout, double leading) {
        test::Damage damage;
        damage.Left.NoiseSnrDb = 30;
        damage.Left.Dropouts = {{dropout + leading, dropout + leading + 0.008}};
        Bytes signal(static_cast<std::size_t>(leading * 44100), 128);
        signal.insert(signal.end(), encoded.begin(), encoded.end());
        return test::MakeRecording(signal, damage);
    };
    const Recovery recovery = RecoverTakes({take(Encoded(TwoFiles(), {3}).Signal, (chunks[2] + chunks[3]) / 2, 0),
                                            take(tape.Signal, (chunks[9] + chunks[10]) / 2, kLater)});
    ASSERT_EQ(recovery.Result, Recovery::Verdict::Good) << ::testing::PrintToString(reporter.Lines);
    ASSERT_EQ(recovery.Tape.Blocks.at(3).Take, 1);

    const std::vector<Element> elements = Elements(TimelineSvg(recovery.Timeline, "TAKE1.WAV"));
    const Axis axis = TimeAxis(elements);
    const std::vector<Element> bars = WithClass(elements, "block");
    ASSERT_EQ(bars.size(), TwoFiles().size());
    for (std::size_t n = 0; n < bars.size(); ++n) {
        EXPECT_EQ(bars[n].Attributes.at("data-number"), std::to_string(n + 1));
        EXPECT_TRUE(bars[n].HasClass(n == 1 ? "repaired" : "good")) << "block " << n + 1;
        EXPECT_NEAR(bars[n].Number("x"), axis.X(tape.Blocks[n].Start), 2.0) << "block " << n + 1;
    }
}

// The first file's last data block (block 3) is gone, so the order of the
// blocks says a block is missing after the full one before it; the second
// file's data block loses its signal inside its fifth chunk.
TEST_F(RecoveryTimelineTest, BarsAndChunksLieWhereTheBlocksAre) {
    const TapeOnRecording tape = Encoded(TwoFiles(), {2});
    const TapeOnRecording::Place& damaged = tape.Blocks[4];
    const double dropout = (damaged.ChunkStarts[4] + damaged.ChunkStarts[5]) / 2;
    test::Damage damage;
    damage.Left.NoiseSnrDb = 30;
    damage.Left.Dropouts = {{dropout, dropout + 0.02}};
    const Recovery recovery = Recover(test::MakeRecording(tape.Signal, damage));
    ASSERT_EQ(recovery.Missing.size(), 1u);

    const std::vector<Element> elements = Elements(TimelineSvg(recovery.Timeline, "TAKE.WAV"));
    const Axis axis = TimeAxis(elements);
    // A pixel is about 0.03 s here; a bar lies within two of its block.
    const double tolerance = 2.0;
    std::vector<Element> bars = WithClass(elements, "block");
    ASSERT_EQ(bars.size(), 5u);
    // Found blocks 1, 2, 4 and 5 of the tape, as the report numbers them 1 to 4.
    const std::map<std::string, std::pair<std::size_t, std::string>> expected{
        {"1", {0, "good"}}, {"2", {1, "good"}}, {"3", {3, "good"}}, {"4", {4, "failed"}}};
    const Element* missing = nullptr;
    std::map<std::string, const Element*> byNumber;
    for (const Element& bar : bars) {
        if (bar.HasClass("missing")) {
            missing = &bar;
            continue;
        }
        const std::string number = bar.Attributes.at("data-number");
        ASSERT_EQ(expected.count(number), 1u) << number;
        const auto& [index, result] = expected.at(number);
        EXPECT_TRUE(bar.HasClass(result)) << "block " << number << " is " << bar.Attributes.at("class");
        const TapeOnRecording::Place& place = tape.Blocks[index];
        EXPECT_NEAR(bar.Number("x"), axis.X(place.Start), tolerance) << "block " << number;
        EXPECT_NEAR(bar.Number("x") + bar.Number("width"), axis.X(place.End), tolerance) << "block " << number;
        byNumber[number] = &bar;
    }
    // The missing block sits in the gap between blocks 2 and 3 of the report.
    ASSERT_NE(missing, nullptr);
    EXPECT_GE(missing->Number("x"), byNumber.at("2")->Number("x") + byNumber.at("2")->Number("width"));
    EXPECT_LE(missing->Number("x") + missing->Number("width"), byNumber.at("3")->Number("x"));

    // A tick at each chunk of the failed block, where its length byte begins
    // in the signal, and the chunk under the dropout marked failed.
    const std::vector<Element> ticks = WithClass(elements, "start");
    ASSERT_EQ(ticks.size(), damaged.ChunkStarts.size());
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_NEAR(ticks[k].Number("data-start"), damaged.ChunkStarts[k], 0.002) << "chunk " << k + 1;
        EXPECT_NEAR(ticks[k].Number("x1"), axis.X(damaged.ChunkStarts[k]), tolerance) << "chunk " << k + 1;
    }
    std::vector<std::string> failedChunks;
    for (const Element& chunk : WithClass(elements, "chunk")) {
        if (chunk.HasClass("failed")) failedChunks.push_back(chunk.Attributes.at("data-chunk"));
    }
    EXPECT_EQ(failedChunks, std::vector<std::string>{"5"});
}

// A timeline made up for the layout: `blocks` blocks of `blockSeconds`
// each, one after another over `seconds`, read at `speeds`, with cycles
// counted where the speeds' cycles lie.
RecoveryTimeline MadeUpTimeline(double seconds, std::size_t blocks, const std::vector<double>& speeds) {
    RecoveryTimeline timeline;
    timeline.Seconds = seconds;
    timeline.Speeds = speeds;
    timeline.Envelope.fill(0.5F);
    const double every = seconds / static_cast<double>(blocks);
    for (std::size_t n = 0; n < blocks; ++n) {
        TimelineBlock block;
        block.Kind = n % 3 == 1 ? TimelineBlock::Result::Failed : TimelineBlock::Result::Good;
        block.Number = n + 1;
        block.Start = every * static_cast<double>(n);
        block.End = block.Start + every * 0.8;
        timeline.Blocks.push_back(block);
    }
    for (const double speed : speeds) {
        for (const double samples : {14.0, 18.0, 22.0, 30.0}) {
            const double microseconds = samples / 44100 * 1e6 / speed;
            timeline.Histogram[static_cast<std::size_t>(microseconds / kHistogramBinMicroseconds)] += 1000;
        }
    }
    return timeline;
}

TEST_F(RecoveryTimelineTest, NoTwoTextsOverlap) {
    struct Case {
        std::string name;
        RecoveryTimeline timeline;
        std::string title;
    };
    const TapeOnRecording tape = Encoded(TwoFiles(), {2});
    test::Damage damage;
    damage.Left.Dropouts = {{8.0, 8.02}};
    const std::vector<Case> cases{
        {"a recovery with a failed and a missing block", Recover(test::MakeRecording(tape.Signal, damage)).Timeline,
         "TAKE.WAV: 16-bit mono PCM at 44100 samples per second"},
        // The Half speed's one cycle lies 45 microseconds from the Normal sync.
        {"Normal and Half speed markers", MadeUpTimeline(90, 6, {1.0, 0.5}), "HALF.WAV"},
        {"all three speeds", MadeUpTimeline(200, 10, {1.0, 0.5, 1.2}), "ALL.WAV"},
        {"three hours: many ticks and crowded block numbers", MadeUpTimeline(3 * 3600.0 + 17, 500, {1.0}), "LONG.WAV"},
        {"a second and a half", MadeUpTimeline(1.5, 1, {1.0}), "SHORT.WAV"},
        {"a long title", MadeUpTimeline(60, 3, {1.0}), std::string(300, 'T') + "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        const std::string svg = TimelineSvg(c.timeline, c.title);
        EXPECT_EQ(Collisions(svg), std::vector<std::string>{}) << c.name;
        const std::vector<Element> elements = Elements(svg);
        // The axis is labelled from start to end, a tick for every block
        // number would not fit, and yet some are shown.
        EXPECT_GE(WithClass(elements, "time").size(), 2u) << c.name;
        EXPECT_FALSE(WithClass(elements, "number").empty()) << c.name;
    }
}

// The level is gathered while the recording is read: where the tape's
// signal sinks, so do its columns, read in any pieces, mono or stereo.
TEST(LevelEnvelope, FollowsTheLevelInAnyPieces) {
    constexpr std::uint64_t kFrames = 10 * kEnvelopeColumns + 7;
    std::vector<float> left(kFrames, 0.5F), right(kFrames, 0.25F);
    // The second quarter of the recording is quiet on the left, loud on the right.
    for (std::uint64_t i = kFrames / 4; i < kFrames / 2; ++i) {
        left[i] = i % 2 ? 0.05F : -0.05F;
        right[i] = 0.9F;
    }
    for (const bool stereo : {false, true}) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{13}, std::size_t{4096}, std::size_t{kFrames}}) {
            LevelEnvelope envelope{};
            for (std::size_t at = 0; at < kFrames; at += piece) {
                const std::size_t count = std::min<std::size_t>(piece, kFrames - at);
                GatherEnvelope(std::span(left).subspan(at, count),
                               stereo ? std::span(right).subspan(at, count) : std::span<float>(), at, kFrames,
                               envelope);
            }
            for (std::size_t c = 0; c < kEnvelopeColumns; ++c) {
                // Columns wholly inside the quiet quarter, and wholly outside it.
                const std::uint64_t first = c * kFrames / kEnvelopeColumns;
                const std::uint64_t last = ((c + 1) * kFrames + kEnvelopeColumns - 1) / kEnvelopeColumns - 1;
                const bool quiet = first >= kFrames / 4 && last < kFrames / 2;
                const bool loud = last < kFrames / 4 || first >= kFrames / 2;
                if (!quiet && !loud) continue;
                const float expected = quiet ? (stereo ? 0.9F : 0.05F) : 0.5F;
                ASSERT_FLOAT_EQ(envelope[c], expected)
                    << "column " << c << " pieces of " << piece << (stereo ? " stereo" : " mono");
            }
        }
    }
}

}  // namespace
}  // namespace zoka

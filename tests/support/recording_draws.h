// Recordings drawn at random, the way real ones vary: a random tape (one to
// four files of random sizes and names), played at a random encoder speed
// with a random lead-in, recorded at a random level, offset, polarity, rate
// and sample format, and damaged in one of the ways a category of the
// recovery table names, each parameter drawn within that category's range.
// Lossy codecs run as the real tools (lame, oggenc/oggdec,
// opusenc/opusdec), each in a private temporary folder.
//
// A draw depends only on its category and its seed: the tape, the encoder
// speed and the lead-in only on the seed, so every category of one seed
// plays the same tape.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "signal/encoder.h"
#include "support/degradation.h"
#include "support/temp_tree.h"

namespace zoka::test {

// A tape of whole files: each a header block with its name and data blocks
// of up to 4096 bytes (16 chunks of 256).
struct DrawnTape {
    Bytes File;                        // the tape file image
    std::vector<Bytes> Blocks;         // its blocks in order
    std::vector<std::size_t> Sizes;    // each file's size in bytes
    std::string Description;           // "3 files (0, 4096, 9000 bytes), 5 blocks"
};

// One to four files, each empty (one in ten), 1 to 2048 bytes (half of
// them), exactly one full data block of 4096 bytes (one in five) or 4097
// to 9000 bytes in two or three blocks (one in five); random, text-like or
// mostly zero bytes; names of 1 to 16 printable characters.
DrawnTape DrawTape(std::uint32_t seed);

// `signal` with every lead-in (a run of at least 200 cycles whose length is
// `leadCycleSeconds`, within 1 %) cut or lengthened to `cycles` cycles.
TapeSignal WithLeadCycles(const TapeSignal& signal, double leadCycleSeconds, std::int32_t cycles);

// A lossy codec: a recording encoded by the tool and decoded to a WAV file.
struct LossyCodec {
    std::string Name;     // "MP3 128 kbit/s, mono"
    std::string Encoder;  // program names
    std::string Decoder;
    // Of the encoded file, as the codec's own files are named: lame decodes
    // a file without ".mp3" by another route, which wraps samples past full
    // scale around instead of clipping them.
    std::string Extension;
    std::vector<std::string> EncodeOptions;  // before the input and output
    bool Stereo = false;          // always stereo (else mono)
    bool EitherChannels = false;  // mono or stereo, drawn
};

// The codecs of the table.
const std::vector<LossyCodec>& LossyCodecs();

// The first of the codec's programs that is not on PATH, or "" when both are.
std::string MissingCodecProgram(const LossyCodec& codec);

// `wave` (a WAV file image, 44100 or 48000 samples per second) through the
// codec and back, in a temporary folder removed afterwards; the programs
// run without a shell. On failure, nothing, and `problem` says why.
std::optional<Bytes> CodecRoundTrip(const Bytes& wave, const LossyCodec& codec, std::string& problem);

// Where a draw's signal comes from.
enum class DrawSource {
    Encoder,   // the encoder at Half, Normal or Max speed (drawn)
    FastRate,  // the computer's own fast rate
};

struct DrawnRecording;

// A category of the table: what it varies, and how.
struct DrawCategory {
    std::string Key;   // short and stable: "noise-10", used to replay a draw
    std::string Name;  // the parameter ranges, in words
    DrawSource Source = DrawSource::Encoder;
    bool TwoTakes = false;                 // two takes with their own dropouts, merged
    std::optional<std::size_t> Codec;      // index into LossyCodecs()
    // Draws the category's own parameters on top of the common ones.
    std::function<void(DrawnRecording&, std::mt19937&)> Apply;
};

const std::vector<DrawCategory>& DrawCategories();

// The category whose key is `key`, or nothing.
const DrawCategory* FindCategory(const std::string& key);

struct DrawnRecording {
    DrawnTape Tape;
    std::string SignalSource;  // "Normal speed", "fast rate"
    TapeSpeed Speed = TapeSpeed::Normal;  // of the encoder, unless the fast rate
    std::int32_t LeadCycles = 0;
    Damage Settings;  // of the first take; a second differs in its seed and dropouts
    // Dropouts at random times, drawn for each take: on average one every
    // DropoutsEvery seconds (0: none), each DropoutShortest to
    // DropoutLongest seconds long, down to 0 to 5 % of the level.
    double DropoutsEvery = 0;
    double DropoutShortest = 0.01;
    double DropoutLongest = 0.06;
    std::uint32_t DropoutSeed = 0;  // their times and depths follow it
    std::vector<Bytes> Waves;  // one take, or two to be merged
    std::string Problem;       // a codec that failed: no recording
    // Everything drawn, in words.
    std::string Description() const;
};

// The parameters of `category`'s draw `seed`, without the recording.
DrawnRecording DrawParameters(const DrawCategory& category, std::uint32_t seed);

// Makes the recording (Waves, or Problem) of drawn parameters.
void RenderRecording(DrawnRecording& drawn, const DrawCategory& category);

// The recording of `category` for `seed`: DrawParameters, then RenderRecording.
DrawnRecording DrawRecording(const DrawCategory& category, std::uint32_t seed);

// The parameters of `damage` that differ from an undamaged recording, in words.
std::string DescribeDamage(const Damage& damage);

}  // namespace zoka::test

// What the deck keeps between runs, on whatever the platform keeps settings
// in: the size the deck is drawn at, the output box's width and the sound
// devices chosen. The values are text; a value that is missing or not
// usable gives the default.
#pragma once

#include <optional>
#include <string>

namespace zoka {

// The platform's settings: a file on Linux, the registry on Windows.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> Read(const std::string& key) const = 0;
    // A value that can't be written raises PlatformError.
    virtual void Write(const std::string& key, const std::string& value) = 0;
    virtual void Remove(const std::string& key) = 0;
};

// The deck's pictures at their own size.
inline constexpr int kDeckWidth = 125;
inline constexpr int kDeckHeight = 233;

inline constexpr int kSmallestDeckScale = 1;
inline constexpr int kLargestDeckScale = 3;
// Until the user chooses a Size, the deck takes the largest one at which it
// is at most five eighths of the screen's height: 2x from 746 pixels high
// (1024 x 768 and 1920 x 1080 alike, where 1x is too small to read), 3x
// from 1119, and 1x below 746, where 2x would hardly fit.
inline constexpr int kDeckShareOfScreenNumerator = 5;
inline constexpr int kDeckShareOfScreenDenominator = 8;

// The output box as it first opens, with the deck at 1x: wide enough for a
// line a run adds at each block ("..Block 21 of 31, 14:56 left",
// "....Block 21: data, 16 of 16 chunks good") to fit on one line.
inline constexpr int kOutputBoxWidth = 260;
inline constexpr int kOutputBoxHeight = 211;
// Narrower, no report line would be readable.
inline constexpr int kNarrowestOutputBox = 100;

// The scale a first start chooses on a screen `screenHeight` pixels high:
// never below kSmallestDeckScale (a tiny screen, or none) nor above
// kLargestDeckScale.
int DefaultDeckScale(int screenHeight);

class DeckSettings {
public:
    explicit DeckSettings(SettingsStore& store) : store_(store) {}

    // "Size", or the default for the screen when it is not set or not 1, 2
    // or 3.
    int DeckScale(int screenHeight) const;
    void SetDeckScale(int scale);
    // "OutputBoxWidth", or the box's first width; never narrower than
    // kNarrowestOutputBox. Widths are kept as they are with the deck at 1x.
    int OutputBoxWidth() const;
    void SetOutputBoxWidth(int width);
    // "SoundOutput" and "SoundInput": the device runs use, by the sound
    // system's name; empty for its default one.
    std::string SoundDevice(bool input) const;
    void SetSoundDevice(bool input, const std::string& name);

private:
    std::optional<int> Number(const std::string& key) const;

    SettingsStore& store_;
};

}  // namespace zoka

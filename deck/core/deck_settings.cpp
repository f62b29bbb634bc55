/*
 * Turns the store's text values into usable numbers and names, and back. Nothing is cached: each
 * getter reads the store again, so a change made there shows at the next call. Values are checked
 * on reading, not on writing.
 */
#include "deck/core/deck_settings.h"

#include <algorithm>
#include <charconv>

namespace zoka {

namespace {

constexpr char kScaleKey[] = "Size";
constexpr char kBoxWidthKey[] = "OutputBoxWidth";

std::string SoundKey(bool input) { return input ? "SoundInput" : "SoundOutput"; }

}  // namespace

int DefaultDeckScale(int screenHeight) {
    int scale = kSmallestDeckScale;
    // Multiplied out to stay in whole numbers. For 2x, 8 * 233 * 2 = 3728 must not exceed 5 *
    // height: 746 gives 3730 and fits, 745 gives 3725 and does not.
    while (scale < kLargestDeckScale &&
           kDeckShareOfScreenDenominator * kDeckHeight * (scale + 1) <= kDeckShareOfScreenNumerator * screenHeight) {
        ++scale;
    }
    return scale;
}

std::optional<int> DeckSettings::Number(const std::string& key) const {
    const std::optional<std::string> text = store_.Read(key);
    if (!text) return std::nullopt;
    // Spaces around the number are the settings file's business, not the user's mistake.
    const auto first = text->find_first_not_of(' ');
    const auto last = text->find_last_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    int value = 0;
    const char* begin = text->data() + first;
    const char* end = text->data() + last + 1;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The whole text must be a number that fits an int: "2x" stops early and counts as not set.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

int DeckSettings::DeckScale(int screenHeight) const {
    const std::optional<int> scale = Number(kScaleKey);
    // A scale out of range gives the screen's default, where a narrow box width is raised to the
    // limit instead.
    if (!scale || *scale < kSmallestDeckScale || *scale > kLargestDeckScale) return DefaultDeckScale(screenHeight);
    return *scale;
}

void DeckSettings::SetDeckScale(int scale) { store_.Write(kScaleKey, std::to_string(scale)); }

int DeckSettings::OutputBoxWidth() const {
    const std::optional<int> width = Number(kBoxWidthKey);
    if (!width) return kOutputBoxWidth;
    return std::max(*width, kNarrowestOutputBox);
}

void DeckSettings::SetOutputBoxWidth(int width) { store_.Write(kBoxWidthKey, std::to_string(width)); }

std::string DeckSettings::SoundDevice(bool input) const { return store_.Read(SoundKey(input)).value_or(""); }

void DeckSettings::SetSoundDevice(bool input, const std::string& name) {
    if (name.empty()) {
        // Reading a missing key gives "", so removing it selects the default device.
        store_.Remove(SoundKey(input));
    } else {
        store_.Write(SoundKey(input), name);
    }
}

}  // namespace zoka

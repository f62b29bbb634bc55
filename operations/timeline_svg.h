// The picture of a recovery (RecoveryTimeline) as SVG: the recording's level
// and its blocks along the time, coloured by how each came out, with the
// chunks of failed blocks, and below them the histogram of cycle lengths.
// Every text is monospace with its place, size and anchor given, so its
// box is known from the SVG alone, and no two texts overlap.
#pragma once

#include <string>

#include "operations/recovery_timeline.h"

namespace zoka {

// The width of a monospace character, as a share of the font size.
inline constexpr double kMonospaceWidth = 0.6;

std::string TimelineSvg(const RecoveryTimeline& timeline, const std::string& title);

}  // namespace zoka

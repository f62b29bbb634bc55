// The picture of a recovery (RecoveryTimeline) as SVG: the recording's level
// and its blocks along the time, coloured by how each came out, with the
// chunks of failed blocks, and below them the histogram of cycle lengths.
// Every text is monospace with its place, size and anchor given, so its
// box is known from the SVG alone, and no two texts overlap. The shapes
// come from LayOutTimeline (operations/timeline_layout.h).
#pragma once

#include <string>

#include "operations/recovery_timeline.h"
#include "operations/timeline_layout.h"

namespace zoka {

std::string TimelineSvg(const TimelineLayout& layout);
std::string TimelineSvg(const RecoveryTimeline& timeline, const std::string& title);

}  // namespace zoka

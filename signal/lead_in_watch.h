// Watches the half cycles of a block that is still open for the next
// block's lead-in: a block whose end mark was lost (cut, or in a dropout)
// ends where the next lead-in begins, and that block is read from there.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "signal/edge_finder.h"

namespace zoka::robust {

class LeadInWatch {
public:
    // Adds the latest half of the block, whose lead cycle is now `lead`.
    // True when most of the latest halves are the lead-in's.
    bool Add(const HalfCycle& half, double lead) {
        // A half is the lead-in's when it makes a lead cycle both with the
        // half before it and with the one after: data of alternating bits
        // pairs into lead cycles one way only, and a run of zero bits at
        // Max speed is a steady tone an eighth longer than the lead.
        const bool pair = count_ > 0 && std::abs(latest_ + half.Length - lead) <= kPairTolerance * lead;
        if (count_ > 0) {
            const std::size_t at = next_ == 0 ? kWindow - 1 : next_ - 1;
            const bool like = previousPair_ && pair;
            likeCount_ += static_cast<std::size_t>(like) - static_cast<std::size_t>(like_[at]);
            like_[at] = like;
        }
        previousPair_ = pair;
        if (count_ == kWindow) {
            likeCount_ -= static_cast<std::size_t>(like_[next_]);
        } else {
            ++count_;
        }
        halves_[next_] = half;
        like_[next_] = false;
        latest_ = half.Length;
        if (++next_ == kWindow) next_ = 0;
        return likeCount_ >= kNeeded;
    }

    // The share of the halves held that belong to a lead-in, judged so far.
    bool MostlyLeadIn() const { return count_ > 1 && 2 * likeCount_ >= count_ - 1; }

    // The halves held, from the first lead-in half on.
    std::vector<HalfCycle> LeadIn() const {
        std::vector<HalfCycle> halves;
        bool begun = false;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t at = (next_ + kWindow - count_ + i) % kWindow;
            begun = begun || like_[at] || i + 1 == count_;
            if (begun) halves.push_back(halves_[at]);
        }
        return halves;
    }

    void Clear() {
        count_ = 0;
        likeCount_ = 0;
        previousPair_ = false;
    }

private:
    // Of the latest kWindow halves, kNeeded make lead cycles: a lead-in
    // through noise that spoils a few of them.
    static constexpr std::size_t kWindow = 48;
    static constexpr std::size_t kNeeded = 40;
    // How far a lead cycle may be from the lead: a zero bit at Max speed is
    // 13 % longer.
    static constexpr double kPairTolerance = 0.08;

    std::array<HalfCycle, kWindow> halves_{};
    std::array<bool, kWindow> like_{};
    std::size_t count_ = 0, next_ = 0, likeCount_ = 0;
    bool previousPair_ = false;
    double latest_ = 0;  // the length of the latest half
};

}  // namespace zoka::robust

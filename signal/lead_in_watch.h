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
        const bool pair = count_ > 0 && std::abs(Latest().Length + half.Length - lead) <= kPairTolerance * lead;
        if (count_ > 0) {
            bool& latest = like_[(next_ + kWindow - 1) % kWindow];
            const bool before = latest;
            latest = previousPair_ && pair;
            likeCount_ += latest ? 1 : 0;
            likeCount_ -= before ? 1 : 0;
        }
        previousPair_ = pair;
        if (count_ == kWindow && like_[next_]) --likeCount_;
        halves_[next_] = half;
        like_[next_] = false;
        next_ = (next_ + 1) % kWindow;
        count_ = std::min(count_ + 1, kWindow);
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

    const HalfCycle& Latest() const { return halves_[(next_ + kWindow - 1) % kWindow]; }

    std::array<HalfCycle, kWindow> halves_{};
    std::array<bool, kWindow> like_{};
    std::size_t count_ = 0, next_ = 0, likeCount_ = 0;
    bool previousPair_ = false;
};

}  // namespace zoka::robust

/*
 * Decodes a recording on a worker thread and turns each block into a line of text and a tally.
 * Feed queues copies of the samples; Work takes them off in order and passes them to the decoder,
 * which calls Read for each block, and Read files the results for TakeLines and Blocks. One mutex
 * guards the queue, flags, lines and tally, and is released while the decoder runs.
 */
#include "deck/core/live_reader.h"

#include <utility>

#include "format/block_check.h"
#include "operations/reporter.h"

namespace zoka {

namespace {

constexpr const char* kRecordAgain = ": rewind and record it again";

// `header "HELLO"` or `data`, as the recovery's lines name a block.
std::string KindText(const BlockCheck& check) {
    // Unstructured blocks never get here: LiveBlockLine returns before naming them.
    if (check.BlockKind == BlockCheck::Kind::Data) return "data";
    return "header \"" + PrintableName(check.Name) + "\"";
}

}  // namespace

std::string LiveBlockLine(std::int32_t n, const GatheredBlock& block) {
    const std::string name = "....Block " + std::to_string(n) + ": ";
    // The order matters: emptiness and overflow are settled before the block check, so a block
    // that is too long is reported as such whatever its chunks say.
    if (block.Bytes.empty()) return name + "no bytes" + kRecordAgain;
    if (block.Overflow) {
        return name + "longer than " + std::to_string(kMaxGatheredBlock) + " bytes, the rest dropped" + kRecordAgain;
    }
    const BlockCheck check = CheckBlock(block.Bytes);
    if (check.BlockKind == BlockCheck::Kind::Unstructured) return name + "no block structure" + kRecordAgain;
    const std::string chunks = " of " + std::to_string(check.Chunks) + " chunks ";
    if (check.Good()) return name + KindText(check) + ", " + std::to_string(check.GoodChunks) + chunks + "good";
    // Counts the failed chunks, not the good ones: 14 good of 16 gives "2 of 16 chunks failed".
    return name + KindText(check) + ", " + std::to_string(check.Chunks - check.GoodChunks) + chunks + "failed" +
           kRecordAgain;
}

LiveReader::LiveReader()
    : decoder_([this](const GatheredBlock& block) { return Read(block); }),
      worker_([this](std::stop_token stop) { Work(stop); }) {}

// The worker, made last, is the first to go: it is stopped and joined.
LiveReader::~LiveReader() = default;

void LiveReader::Feed(std::span<const std::uint8_t> samples) {
    if (samples.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        if (ending_) return;
        pieces_.emplace_back(samples.begin(), samples.end());
    }
    wake_.notify_one();
}

void LiveReader::CatchUp() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last piece may have been taken off and still be in the
    // decoder, which `reading_` tells.
    idle_.wait(lock, [this] { return (pieces_.empty() && !reading_) || ended_; });
}

void LiveReader::Finish() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so a Feed either queues its piece before this and gets it read, or
        // is ignored.
        ending_ = true;
    }
    wake_.notify_one();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return ended_; });
}

std::vector<std::string> LiveReader::TakeLines() {
    const std::lock_guard lock(mutex_);
    // Hands over the lines and leaves an empty list, so no line is given twice.
    return std::exchange(lines_, {});
}

LiveReader::Tally LiveReader::Blocks() const {
    const std::lock_guard lock(mutex_);
    return tally_;
}

void LiveReader::Work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return !pieces_.empty() || ending_; })) {
        // Queued pieces come before the ending: only with the queue empty can `ending_` be what
        // woke the worker.
        if (pieces_.empty()) {
            // Everything fed has been read: the recording ends here.
            lock.unlock();
            // The lock must be free here and around Feed below, because the decoder may call Read,
            // which takes it; holding it would deadlock.
            decoder_.Finish();
            lock.lock();
            ended_ = true;
            idle_.notify_all();
            return;
        }
        std::vector<std::uint8_t> piece = std::move(pieces_.front());
        pieces_.pop_front();
        // Set before the lock is released, so CatchUp never sees an empty queue while this piece
        // is still unread.
        reading_ = true;
        lock.unlock();
        decoder_.Feed(piece);
        lock.lock();
        reading_ = false;
        if (pieces_.empty()) idle_.notify_all();
    }
}

// On the worker, from inside the decoder.
bool LiveReader::Read(const GatheredBlock& block) {
    const BlockCheck check = CheckBlock(block.Bytes);
    // A block cut off at the size limit is not good even if the chunks that were kept pass.
    const bool good = !block.Overflow && check.Good();
    // Only the worker changes the tally, so it reads it without the lock.
    std::string line = LiveBlockLine(tally_.Blocks + 1, block);
    const std::lock_guard lock(mutex_);
    // Failed blocks count as well, so line numbers follow the blocks on the tape.
    ++tally_.Blocks;
    lines_.push_back(std::move(line));
    if (good) {
        ++tally_.Good;
        if (check.BlockKind == BlockCheck::Kind::Header) tally_.FileName = PrintableName(check.Name);
    }
    return true;
}

}  // namespace zoka

// The deck's reporter on Windows: lines to the output box, messages in
// message boxes, and the window's messages run now and then during long
// work, so that keys and the sound device's reports are taken meanwhile.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "operations/reporter.h"

namespace zoka {

class WindowReporter : public Reporter {
public:
    using LineSink = std::function<void(const std::string&)>;
    using MessageSink = std::function<void(const std::string&, const std::string&)>;

    WindowReporter(LineSink line, MessageSink message, std::function<void()> pump)
        : line_(std::move(line)), message_(std::move(message)), pump_(std::move(pump)), since_(GetTickCount64()) {}

    // Names stored on a tape reach these lines: control characters are
    // shown, never obeyed.
    void Line(const std::string& text) override {
        line_(VisibleText(text));
        lineWaiting_ = true;
    }
    void Message(const std::string& text, const std::string& caption) override {
        message_(VisibleText(text), VisibleText(caption));
    }
    // Keys and the pointer still answer at once to a person: after each
    // line, and every few milliseconds between. A round of messages costs
    // far more than a byte of signal.
    void Progress(std::int64_t, std::int64_t) override {
        if (!lineWaiting_ && GetTickCount64() - since_ < kRoundMilliseconds) return;
        lineWaiting_ = false;
        pump_();
        since_ = GetTickCount64();
    }

private:
    static constexpr ULONGLONG kRoundMilliseconds = 15;
    LineSink line_;
    MessageSink message_;
    std::function<void()> pump_;
    ULONGLONG since_;
    bool lineWaiting_ = false;
};

}  // namespace zoka

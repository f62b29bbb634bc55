// The reporter the fuzz harnesses run the operations with: every line and
// message is dropped, so only the work is fuzzed.
#pragma once

#include <string>

#include "operations/reporter.h"

namespace zoka::fuzz {

class SilentReporter : public Reporter {
public:
    void Line(const std::string& text) override { (void)text; }
    void Message(const std::string& text, const std::string& caption) override {
        (void)text;
        (void)caption;
    }
};

}  // namespace zoka::fuzz

// A reporter for tests: every line and message is kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "operations/outcome.h"
#include "operations/reporter.h"

namespace zoka::test {

struct Message {
    std::string Text;
    std::string Caption;
    bool operator==(const Message&) const = default;
};

class RecordingReporter : public Reporter {
public:
    std::vector<std::string> Lines;
    std::vector<test::Message> Messages;
    std::int64_t ProgressCalls = 0;

    void Line(const std::string& text) override { Lines.push_back(text); }
    void Message(const std::string& text, const std::string& caption) override { Messages.push_back({text, caption}); }
    void Progress(std::int64_t, std::int64_t) override { ++ProgressCalls; }
};

// A save-name chooser that answers `name` (or declines when it is empty)
// and counts how often it was asked.
struct ScriptedSaveName {
    std::filesystem::path Answer;
    int Asked = 0;

    ChooseSaveName Chooser() {
        return [this]() -> std::optional<std::filesystem::path> {
            ++Asked;
            if (Answer.empty()) return std::nullopt;
            return Answer;
        };
    }
};

}  // namespace zoka::test

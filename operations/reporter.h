// Where an operation's report goes: the deck's output box, a terminal, or
// a test's list of lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zoka {

class Reporter {
public:
    virtual ~Reporter() = default;

    // One report line; never empty.
    virtual void Line(const std::string& text) = 0;
    // A problem the user must acknowledge while the operation goes on.
    virtual void Message(const std::string& text, const std::string& caption) = 0;
    // `done` of `total` units of a long operation are through; the deck lets
    // its window handle events here.
    virtual void Progress(std::int64_t done, std::int64_t total) {
        (void)done;
        (void)total;
    }
};

inline constexpr const char* kProcessTerminated = "Process TERMINATED";
inline constexpr const char* kProcessComplete = "Process complete";
inline constexpr const char* kProcessAborted = "Process aborted";

enum ErrorCode : unsigned {
    kInvalidTape = 0,
    kCantCreateTape = 1,
    kCantReadTape = 2,
    kCantCreateWave = 3,
    kCantReadWave = 4,
    kCantOpenMci = 5,
};

// The text of a numbered error.
const char* ErrorMessage(unsigned code);

// Reports the message of `code` and "Process TERMINATED".
void ReportError(Reporter& reporter, unsigned code);
// The same, naming the file and the system's reason:
// "Can't create WAVE: /media/usb/out.wav: No space left on device".
void ReportError(Reporter& reporter, unsigned code, const std::string& file, const std::string& problem);

// `text` as it can be shown safely on a terminal or in the output box:
// control characters (C0, DEL, C1) and bytes that are not UTF-8 become
// \xNN, so a name stored on a tape can neither change the terminal's
// colours nor split a report line. Anything else is kept as it is.
std::string VisibleText(std::string_view text);

// A header block's name as the report lines show it: printable ASCII as it
// is, anything else as a question mark.
std::string PrintableName(std::string_view name);

}  // namespace zoka

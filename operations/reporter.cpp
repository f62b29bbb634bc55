#include "operations/reporter.h"

namespace zoka {

const char* ErrorMessage(unsigned code) {
    static constexpr const char* kMessages[] = {
        "Invalid TAPE file", "Can't create TAPE", "Can't read TAPE",
        "Can't create WAVE", "Can't read WAVE",   "Can't open MCI",
    };
    if (code < sizeof kMessages / sizeof kMessages[0]) return kMessages[code];
    return "Error occured.";
}

void ReportError(Reporter& reporter, unsigned code) {
    reporter.Line(ErrorMessage(code));
    reporter.Line(kProcessTerminated);
}

}  // namespace zoka

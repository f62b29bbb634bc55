/*
 * Turns error codes and raw text into lines fit for a report. Both forms of ReportError write the
 * error and then the terminated line, so the caller adds no closing line of its own. VisibleText
 * keeps readable UTF-8 and escapes other bytes, while PrintableName reduces a name to plain ASCII.
 */
#include "operations/reporter.h"

namespace zoka {

const char* ErrorMessage(unsigned code) {
    static constexpr const char* kMessages[] = {
        "Invalid TAPE file", "Can't create TAPE", "Can't read TAPE",
        "Can't create WAVE", "Can't read WAVE",   "Can't open MCI",
    };
    // Codes 0 to 5 index the table directly, so its order must match the error constants; a higher
    // code gets the general message.
    if (code < sizeof kMessages / sizeof kMessages[0]) return kMessages[code];
    return "Error occured.";
}

void ReportError(Reporter& reporter, unsigned code) {
    reporter.Line(ErrorMessage(code));
    reporter.Line(kProcessTerminated);
}

void ReportError(Reporter& reporter, unsigned code, const std::string& file, const std::string& problem) {
    std::string line = ErrorMessage(code);
    // Empty parts are left out together with their colon; with both given the line reads like
    // "Can't create WAVE: out.wav: Is a directory".
    if (!file.empty()) line += ": " + file;
    if (!problem.empty()) line += ": " + problem;
    reporter.Line(line);
    reporter.Line(kProcessTerminated);
}

namespace {

// Length of the UTF-8 sequence at the start of `text` that encodes one code
// point (overlong forms and surrogates excluded), or 0.
std::size_t Utf8SequenceLength(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so `text` must not be empty; the loop in VisibleText sees to
    // that.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // `least` is the smallest value that needs this length. The bytes C0 AF decode to 0x2F, below
    // 0x80, and are refused as overlong.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside the
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
}

}  // namespace

std::string VisibleText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8SequenceLength(text, codePoint);
        if (length == 0) {
            AppendEscaped(shown, text.substr(0, 1));
            // Skips one byte only, so a valid character right after a bad byte is still shown.
            text.remove_prefix(1);
            continue;
        }
        // Covers the controls from 0x80 to 0x9F too, which take two bytes: U+0085 is shown as
        // \xC2\x85.
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        if (control) {
            AppendEscaped(shown, text.substr(0, length));
        } else {
            shown.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return shown;
}

std::string PrintableName(std::string_view name) {
    std::string shown;
    // Works for signed and unsigned char alike: a byte from 0x80 up fails one of the two tests.
    // Each such byte gives its own '?', so the length stays the same.
    for (const char c : name) shown += c >= 0x20 && c < 0x7F ? c : '?';
    return shown;
}

}  // namespace zoka

// The few things the tape core needs from the program that hosts it: the
// output box, the shared deck state, the file dialogs and the window.
// The deck window implements it; the command-line tool and the tests have
// console and recording implementations.
#pragma once

#include <string>
#include <vector>

namespace zoka {

enum class TapeSpeed { Half, Normal, Max };

// A file dialog as the operations see it: settings that can be changed
// before Execute, and the choice afterwards. A confirmed choice leaves the
// chosen file's folder as the process's current folder and keeps the chosen
// name as FileName for the next time.
class FileDialog {
public:
    virtual ~FileDialog() = default;

    // Shows the dialog; true when the user confirmed a choice.
    virtual bool Execute() = 0;

    std::string FileName;            // full path of the choice after Execute
    std::vector<std::string> Files;  // every chosen file when AllowMultiSelect
    int FilterIndex = 1;             // 1: "EP Tape Files (*.tap)", 2: "All files (*)"
    bool AllowMultiSelect = false;
};

class DeckServices {
public:
    virtual ~DeckServices() = default;

    // Output box. ReportLine is never called with an empty text.
    virtual void ReportLine(const std::string& text) = 0;
    // Appends the message of `code` and "Process TERMINATED".
    virtual void ReportError(unsigned code) = 0;
    virtual void EmptyLog() = 0;

    // Shared state.
    virtual std::string TempDir() const = 0;  // always ends with a separator
    virtual void ComputeTempDir() = 0;        // the TempDir operation
    virtual void SetTempWaveFile(const std::string& path) = 0;
    virtual TapeSpeed Speed() const = 0;
    virtual void SetPlayerFileName(const std::string& path) = 0;

    // Dialogs and window.
    virtual FileDialog& OpenDialog() = 0;
    virtual FileDialog& SaveDialog() = 0;
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    virtual void ProcessEvents() = 0;  // let pending events run once
    virtual void RepaintDeck() = 0;
};

// The services of the running program. The host installs its implementation
// before any tape operation runs.
DeckServices& Deck();
void InstallDeck(DeckServices* deck);

// Installs `deck` for the lifetime of the guard and puts the previous one back.
class ScopedDeck {
public:
    explicit ScopedDeck(DeckServices& deck);
    ~ScopedDeck();
    ScopedDeck(const ScopedDeck&) = delete;
    ScopedDeck& operator=(const ScopedDeck&) = delete;

private:
    DeckServices* previous_;
};

// The text of the output box's numbered errors.
const char* ErrorMessage(unsigned code);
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

// The path of a temporary file: the deck's TempDir followed by `name`, or an
// empty path (which no file can be created under) when there is no
// temporary folder, so a file is never put in the current folder instead.
std::string TempFilePath(const std::string& name);

// What the tape code calls: an empty text adds no line.
void ReportLine(const std::string& text);
void ReportError(unsigned code);

}  // namespace zoka

// Windows: argv holds the arguments in the ANSI code page, which cannot
// name every file, so they are read again as UTF-16 and turned into UTF-8.
// The streams are put in binary mode, so that a line ends with "\n" as on
// Linux (the console starts a new line for it all the same), and the
// console is told that the text is UTF-8. Ctrl+C, Ctrl+Break and closing
// the console reach a handler that the system runs on a thread of its own,
// where the cleanup may run as ordinary code.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "cli/interrupt_cleanup.h"
#include "cli/process.h"

namespace zoka::cli {

namespace {

std::string Utf8FromWide(const wchar_t* wide) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string text(static_cast<std::size_t>(length - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    return text;
}

// The console's code page belongs to the console, which outlives the
// program: it is given back at the end.
UINT savedCodePage = 0;

void RestoreCodePage() { ::SetConsoleOutputCP(savedCodePage); }

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT: break;
        default: return FALSE;
    }
    RemoveLeftovers();
    if (savedCodePage != 0) RestoreCodePage();
    // The status the system gives a console program ended by Ctrl+C.
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void PrepareStandardStreams() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    savedCodePage = ::GetConsoleOutputCP();
    if (savedCodePage != 0 && savedCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreCodePage);
}

void StartInterruptCleanup() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

}  // namespace zoka::cli

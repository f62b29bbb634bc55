// zoka.exe: the deck on Windows. One copy runs at a time: a second start
// hands its file to the first, brings it to the front and ends.
#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "deck/core/deck_arguments.h"
#include "deck/win32/deck_window.h"
#include "deck/win32/wide_text.h"

namespace {

constexpr wchar_t kInstanceMutex[] = L"ZOKA";
constexpr wchar_t kTitle[] = L"ZOKA " ZOKA_WIDE_VERSION;
// How long a second start waits for the first copy's window to appear.
constexpr int kFindAttempts = 50;
constexpr DWORD kFindPause = 100;

std::vector<std::filesystem::path> Arguments() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::filesystem::path> paths;
    for (int n = 0; n < count; ++n) paths.emplace_back(arguments[n]);
    LocalFree(arguments);
    return paths;
}

std::wstring ProgramFolder() {
    std::wstring name(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    name.resize(length);
    return std::filesystem::path(name).parent_path().wstring();
}

// The first copy's window shows itself and loads `tape`, if any.
int HandOver(const std::optional<std::filesystem::path>& tape) {
    HWND first = nullptr;
    for (int attempt = 0; attempt < kFindAttempts && first == nullptr; ++attempt) {
        first = FindWindowW(zoka::kDeckWindowClass, nullptr);
        if (first == nullptr) Sleep(kFindPause);
    }
    // The first copy is still starting, or is ending: nothing to do.
    if (first == nullptr) return 0;
    // This process may bring a window to the front; the first may not.
    SetForegroundWindow(first);
    const std::wstring name = tape ? tape->wstring() : std::wstring();
    COPYDATASTRUCT data{};
    data.dwData = zoka::kHandOverFile;
    data.cbData = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(name.data());
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000, &answer);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::optional<std::filesystem::path> tape = zoka::TapeFileArgument(Arguments());
    HANDLE instance = CreateMutexW(nullptr, FALSE, kInstanceMutex);
    if (instance != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(instance);
        return HandOver(tape);
    }
    std::unique_ptr<zoka::DeckWindow> deck;
    try {
        deck = std::make_unique<zoka::DeckWindow>(ProgramFolder());
    } catch (const std::exception& error) {
        // An error during start-up is shown, and the program ends.
        MessageBoxW(nullptr, zoka::Wide(error.what()).c_str(), kTitle, MB_OK | MB_ICONERROR);
        return 0;
    }
    deck->Show();
    if (tape) deck->OpenFile(*tape);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (deck->Translate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    deck.reset();
    if (instance != nullptr) CloseHandle(instance);
    return 0;
}

#include "deck/win32/file_dialogs.h"

#include <commdlg.h>

#include <cwctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "deck/win32/wide_text.h"

namespace zoka {

namespace {

// "EP Tape Files (*.tap)" and "All files (*)", each a pair of texts.
constexpr wchar_t kFilter[] = L"EP Tape Files (*.tap)\0*.tap\0All files (*)\0*.*\0";
constexpr wchar_t kPictureFilter[] = L"SVG picture (*.svg)\0*.svg\0PNG image (*.png)\0*.png\0";
// Enough for many files chosen at once.
constexpr std::size_t kNamesLength = 1 << 16;

// The save dialog with `filter` and `defaultExtension`, `suggested` filled
// in and replacing a file asked about; the name chosen and the filter it
// was chosen with (1 for the first), nothing when cancelled.
std::optional<std::pair<std::wstring, DWORD>> RunSaveDialog(HWND owner, const std::string& suggested,
                                                            const wchar_t* filter, const wchar_t* defaultExtension) {
    std::wstring name = Wide(suggested);
    name.resize(kNamesLength, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrDefExt = defaultExtension;
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    return std::pair(std::wstring(name.c_str()), dialog.nFilterIndex);
}

}  // namespace

std::vector<std::string> ChooseFilesToOpen(HWND owner, const OpenChoice& choice) {
    std::wstring names(kNamesLength, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = static_cast<DWORD>(choice.FilterIndex);
    dialog.lpstrFile = names.data();
    dialog.nMaxFile = static_cast<DWORD>(names.size());
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (choice.Several) dialog.Flags |= OFN_ALLOWMULTISELECT;
    if (!GetOpenFileNameW(&dialog)) return {};
    // One file: its full name. Several: the folder, then each name, each
    // ended by a zero, the list by two.
    std::vector<std::wstring> parts;
    for (const wchar_t* part = names.c_str(); *part != L'\0'; part += wcslen(part) + 1) parts.emplace_back(part);
    std::vector<std::string> files;
    if (parts.size() == 1) {
        files.push_back(Utf8(parts.front()));
    } else {
        const std::filesystem::path folder(parts.front());
        for (std::size_t n = 1; n < parts.size(); ++n) files.push_back(Utf8((folder / parts[n]).wstring()));
    }
    return files;
}

std::optional<std::string> ChooseFileToSave(HWND owner, const std::string& suggested) {
    const auto chosen = RunSaveDialog(owner, suggested, kFilter, L"tap");
    if (!chosen) return std::nullopt;
    return Utf8(chosen->first);
}

std::optional<std::string> ChoosePictureToSave(HWND owner, const std::string& suggested) {
    // With a default extension the dialog adds the chosen filter's to a
    // name typed without one, before it asks about replacing a file.
    const auto dialog = RunSaveDialog(owner, suggested, kPictureFilter, L"svg");
    if (!dialog) return std::nullopt;
    std::wstring chosen = dialog->first;
    std::wstring extension = std::filesystem::path(chosen).extension().wstring();
    for (wchar_t& c : extension) c = towlower(c);
    if (extension != L".svg" && extension != L".png") {
        // A name with another extension: the picture's own is added here, so
        // the dialog never asked about the file that name now means.
        chosen += dialog->second == 2 ? L".png" : L".svg";
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(chosen), error) &&
            MessageBoxW(owner, (chosen + L" already exists.\nDo you want to replace it?").c_str(), L"Save the picture",
                        MB_YESNO | MB_ICONWARNING) != IDYES) {
            return std::nullopt;
        }
    }
    return Utf8(chosen);
}

}  // namespace zoka

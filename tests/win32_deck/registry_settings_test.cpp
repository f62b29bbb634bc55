// The Windows deck's settings in the registry, and the file type of tape
// files it gives the user's classes, under Wine's registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "deck/core/deck_settings.h"
#include "deck/win32/registry_settings.h"
#include "deck/win32/wide_text.h"

namespace zoka {
namespace {

std::optional<std::wstring> Value(const std::wstring& key, const wchar_t* name) {
    wchar_t text[1024] = {};
    DWORD bytes = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(text);
}

void SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Each test starts with no settings and no tape file type, and leaves none.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZOKA");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.tap");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\tapfile");
    }
};

TEST_F(RegistryTest, SettingsAreKeptAsTextAndUnusableOnesGiveTheDefaults) {
    RegistrySettings store;
    DeckSettings settings(store);
    // Nothing stored: the scale for the screen, the box's first width, the
    // default sound devices.
    EXPECT_EQ(settings.DeckScale(768), 2);
    EXPECT_EQ(settings.OutputBoxWidth(), kOutputBoxWidth);
    EXPECT_EQ(settings.SoundDevice(false), "");

    settings.SetDeckScale(3);
    settings.SetOutputBoxWidth(12);
    // A device name beyond ASCII comes back as it went in.
    settings.SetSoundDevice(true, "Vonalbemenet (Hangszóró) €");
    EXPECT_EQ(Value(L"Software\\ZOKA", L"Size"), L"3");
    EXPECT_EQ(settings.DeckScale(768), 3);
    EXPECT_EQ(settings.OutputBoxWidth(), kNarrowestOutputBox);
    EXPECT_EQ(settings.SoundDevice(true), "Vonalbemenet (Hangszóró) €");
    EXPECT_EQ(Utf8(*Value(L"Software\\ZOKA", L"SoundInput")), "Vonalbemenet (Hangszóró) €");
    settings.SetSoundDevice(true, "");
    EXPECT_FALSE(Value(L"Software\\ZOKA", L"SoundInput"));

    // Values a user or another version left that are no size.
    for (const wchar_t* stored : {L"4", L"0", L"big", L"2x", L""}) {
        SetValue(L"Software\\ZOKA", L"Size", stored);
        EXPECT_EQ(settings.DeckScale(1440), 3) << Utf8(stored);
    }
}

TEST_F(RegistryTest, ProgramPathIsStoredAndAUsersHomePageKept) {
    StoreProgramPath("C:\\Programs\\ZOKA", "https://example.org/");
    EXPECT_EQ(Value(L"Software\\ZOKA", L"Path"), L"C:\\Programs\\ZOKA");
    EXPECT_EQ(HomePageAddress("https://fallback.example/"), "https://example.org/");
    SetValue(L"Software\\ZOKA", L"HomePage", L"https://own.example/");
    StoreProgramPath("D:\\ZOKA", "https://example.org/");
    EXPECT_EQ(HomePageAddress("https://fallback.example/"), "https://own.example/");
}

TEST_F(RegistryTest, TapeFilesGetTheTypeOnlyWhenTheyHaveNone) {
    const std::wstring program = L"C:\\Tape tools\\ZOKA\\zoka.exe";
    EXPECT_EQ(RegisterTapeFileType(program), "");
    EXPECT_EQ(Value(L"Software\\Classes\\.tap", nullptr), L"tapfile");
    EXPECT_EQ(Value(L"Software\\Classes\\tapfile\\DefaultIcon", nullptr), L"\"" + program + L"\",2");
    EXPECT_EQ(Value(L"Software\\Classes\\tapfile\\shell\\open", nullptr), L"Open with ZOKA");
    EXPECT_EQ(Value(L"Software\\Classes\\tapfile\\shell\\open\\command", nullptr), L"\"" + program + L"\" \"%1\"");

    // Another program's type is never replaced.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\tapfile");
    SetValue(L"Software\\Classes\\.tap", nullptr, L"OtherTapeTool.File");
    EXPECT_EQ(RegisterTapeFileType(L"D:\\elsewhere\\zoka.exe"), "");
    EXPECT_EQ(Value(L"Software\\Classes\\.tap", nullptr), L"OtherTapeTool.File");
    EXPECT_FALSE(Value(L"Software\\Classes\\tapfile\\shell\\open\\command", nullptr));
}

}  // namespace
}  // namespace zoka

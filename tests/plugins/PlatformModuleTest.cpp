// Modules, resources, file times and text conversion of the platform layer.
#include "PluginTestSupport.h"

#include "platform/win/AnsiText.h"
#include "platform/win/FileStatus.h"
#include "platform/win/Resources.h"

#include <gtest/gtest.h>

#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// The whole file as bytes.
std::string ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string AsText(std::span<const uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A null name and the address of a function in this program both give the program. Its name
// without an extension finds it too, its file name matches /proc/self/exe, and a null module gives
// an empty file name.
TEST(Modules, ProgramIsFoundByNullNameAndByAddress) {
    const HMODULE program = GetModuleHandle(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(ModuleFromAddress(reinterpret_cast<const void*>(&ReadFile)), program);
    EXPECT_EQ(GetModuleFileName(program), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(GetModuleHandle("plugin_tests"), program);
    EXPECT_EQ(GetModuleFileName(nullptr), "");
}

TEST(Modules, LibraryIsFoundByItsFileNameWhileLoaded) {
    const std::filesystem::path path(SCRIPTED_PLUGIN);
    // A relative path still gives the module its full path.
    const auto previous = std::filesystem::current_path();
    // The previous directory is restored before any ASSERT, so a failure that returns early cannot
    // leave the process in the plug-in's folder.
    std::filesystem::current_path(path.parent_path());
    HMODULE module = LoadLibrary("./scripted.tiv");
    std::filesystem::current_path(previous);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetModuleFileName(module), path.string());
    // A library is found only by its file name with the extension, in any letter case, and only
    // until it is freed.
    EXPECT_EQ(GetModuleHandle("scripted.tiv"), module);
    EXPECT_EQ(GetModuleHandle("SCRIPTED.TIV"), module);
    EXPECT_EQ(GetModuleHandle("scripted"), nullptr);
    ASSERT_NE(GetProcAddress(module, "PluginInit"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandle("scripted.tiv"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

// A missing file and an existing file that is no library both give null.
TEST(Modules, FilesThatAreNoLibrariesDoNotLoad) {
    TempFolder folder;
    EXPECT_EQ(LoadLibrary(folder.File("missing.tiv")), nullptr);
    EXPECT_EQ(LoadLibrary(folder.Write("text.tiv", "not a library")), nullptr);
}

// Type names match in any letter case. An unknown id, an unknown type and a null module each give
// an empty span.
TEST(Resources, EachModuleHasItsOwnTable) {
    const HMODULE program = GetModuleHandle(nullptr);
    EXPECT_EQ(AsText(FindResource(program, "TEXT", 7)), ReadFile(PROGRAM_RESOURCE));
    EXPECT_EQ(AsText(FindResource(program, "text", 7)), ReadFile(PROGRAM_RESOURCE));
    EXPECT_TRUE(FindResource(program, "TEXT", 8).empty());
    EXPECT_TRUE(FindResource(program, "PLAYER", 4242).empty());
    EXPECT_TRUE(FindResource(nullptr, "TEXT", 7).empty());

    HMODULE plugin = LoadLibrary(SCRIPTED_PLUGIN);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(AsText(FindResource(plugin, "TEXT", 7)), ReadFile(PLUGIN_RESOURCE));
    // moveq #42,d0 / rts, followed by the 68000 runtime helpers the build links into every routine
    EXPECT_EQ(AsText(FindResource(plugin, "PLAYER", 4242)).substr(0, 4), "\x70\x2A\x4E\x75");
    // Loading the plug-in must not change what the program's own table returns.
    EXPECT_EQ(AsText(FindResource(program, "TEXT", 7)), ReadFile(PROGRAM_RESOURCE));
    FreeLibrary(plugin);
}

// The resource handle is the program by default. The scope switches it to the plug-in for its
// lifetime and restores the program when it ends.
TEST(Resources, ContextScopeSwitchesAndRestores) {
    const HMODULE program = GetModuleHandle(nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), program);
    HMODULE plugin = LoadLibrary(SCRIPTED_PLUGIN);
    {
        ResourceContextScope scope(plugin);
        EXPECT_EQ(AfxGetResourceHandle(), plugin);
        EXPECT_EQ(AsText(FindResource(AfxGetResourceHandle(), "TEXT", 7)), ReadFile(PLUGIN_RESOURCE));
    }
    EXPECT_EQ(AfxGetResourceHandle(), program);
    FreeLibrary(plugin);
}

TEST(FileStatus, FormatsTheModificationTimeInLocalTime) {
    // With the time zone forced to UTC, local time equals UTC, so the expected text is fixed.
    setenv("TZ", "UTC", 1);
    tzset();
    TempFolder folder;
    const std::string path = folder.Write("file", "12345");
    const utimbuf times{1703441100, 1703441100}; // 24.12.2023 18:05 UTC
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    FileStatus status;
    ASSERT_TRUE(GetFileStatus(path, status));
    EXPECT_EQ(status.Size, 5u);
    EXPECT_EQ(FormatLocalTime(status.ModifiedTime, "%d.%m.%Y %H:%M"), "24.12.2023 18:05");
    // Size is preset to 99 to show that a failed lookup leaves the record untouched.
    FileStatus untouched;
    untouched.Size = 99;
    EXPECT_FALSE(GetFileStatus(folder.File("missing"), untouched));
    EXPECT_EQ(untouched.Size, 99u);
}

TEST(AnsiText, ConvertsWindows1252AndBack) {
    const struct {
        const char* Ansi;
        const char* Utf8;
    } cases[] = {
        {"plain", "plain"},
        {"J\xFCrgen M\xE4rz \xDF", "Jürgen März ß"},
        {"\x80 \x99 \x9F", "€ ™ Ÿ"},
        {"\xA0\xFF", "\u00A0ÿ"},
    };
    // Each pair must convert in both directions.
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiToUtf8(c.Ansi), c.Utf8);
        EXPECT_EQ(Utf8ToAnsi(c.Utf8), c.Ansi);
    }
    // A byte with no Windows-1252 mapping becomes U+FFFD. The other way, a character without a
    // Windows-1252 form and an incomplete UTF-8 sequence each become a question mark.
    EXPECT_EQ(AnsiToUtf8("\x81"), "\uFFFD");
    EXPECT_EQ(Utf8ToAnsi("\u4E2D x \xC3"), "? x ?");
}

} // namespace

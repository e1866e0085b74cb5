// The INI reader and writer: every section and key the text holds, read through the profile
// functions with small buffers, then changed and removed.
#include "FuzzInput.h"

#include "platform/win/Profile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile* const file = new FuzzInputFile;
    const std::string& path = file->Hold(data, size);
    char small[5];
    GetPrivateProfileString(nullptr, nullptr, "", small, sizeof small, path.c_str());

    IniFile ini(std::string(reinterpret_cast<const char*>(data), size));
    for (const std::string& section : ini.Sections()) {
        GetPrivateProfileString(section.c_str(), nullptr, "", small, sizeof small, path.c_str());
        for (const std::string& key : ini.Keys(section)) {
            if (!ini.Get(section, key)) std::abort(); // every key listed can be read
            GetPrivateProfileInt(section.c_str(), key.c_str(), 0, path.c_str());
            GetPrivateProfileString(section.c_str(), key.c_str(), "", small, sizeof small, path.c_str());
        }
    }
    if (const auto sections = ini.Sections(); !sections.empty()) {
        const std::string& section = sections.front();
        ini.Set(section, "Fuzzed", "value");
        if (ini.Get(section, "Fuzzed") != "value") std::abort();
        ini.RemoveKey(section, "Fuzzed");
        ini.RemoveSection(section);
    }
    ini.Set("New", "Key", "1");
    if (ini.Get("New", "Key") != "1") std::abort();
    return 0;
}

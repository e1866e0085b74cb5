/*
 * Maps the Windows module calls onto the dynamic loader: handles are dlopen handles, and the
 * program's own handle comes from dlopen(nullptr). A lookup by name walks the loaded objects with
 * dl_iterate_phdr, and a lookup by address uses dladdr1. Both turn the path they find into a
 * handle through HandleOfLoaded, which keeps no reference.
 */
#include "platform/win/Module.h"

#include "platform/files/RegularFile.h"

#include <dlfcn.h>
#include <link.h>

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

HMODULE ProgramHandle() {
    // dlopen(nullptr) hands out the program's own handle; it never unloads, so the reference
    // it counts does not matter.
    static const HMODULE program = static_cast<HMODULE>(dlopen(nullptr, RTLD_LAZY));
    return program;
}

std::string ProgramPath() {
    std::error_code error;
    // Gives the path of the running executable from /proc, or an empty text when that link cannot
    // be read.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

// The handle of a module the loader already holds, without keeping a reference.
HMODULE HandleOfLoaded(const char* path) {
    if (path == nullptr || *path == '\0') return ProgramHandle();
    // RTLD_NOLOAD only finds an object that is already loaded. The reference this dlopen counts is
    // dropped at once, so the handle stays usable only while others keep the object loaded.
    void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return static_cast<HMODULE>(handle);
}

std::string_view FileNamePart(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// std::tolower follows the current C locale, so only the letters it knows compare without case.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

struct NameSearch {
    std::string_view Name;
    std::string Found;
    bool Matched = false;
};

int MatchModuleName(dl_phdr_info* info, size_t, void* data) {
    auto& search = *static_cast<NameSearch*>(data);
    // The program's entry has no name of its own.
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
    if (!EqualNoCase(FileNamePart(info->dlpi_name), search.Name)) return 0;
    search.Found = info->dlpi_name;
    search.Matched = true;
    // Returning 1 stops dl_iterate_phdr at the first match.
    return 1;
}

} // namespace

HMODULE LoadLibrary(const std::string& path) {
    std::string full = path;
    // A bare name is passed on unchanged, so the loader searches its usual folders; it is not
    // checked as a regular file.
    if (path.find('/') != std::string::npos) {
        std::error_code error;
        auto absolute = std::filesystem::absolute(path, error);
        if (!error) full = absolute.lexically_normal().string();
        // The loader would wait for ever on a named pipe.
        if (!RegularFile(full)) return nullptr;
    }
    return static_cast<HMODULE>(dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL));
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}

bool FreeLibrary(HMODULE module) {
    if (module == nullptr) return false;
    return dlclose(module) == 0;
}

std::string GetModuleFileName(HMODULE module) {
    if (module == nullptr) return {};
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
    // The program's own link map entry has an empty name, so its path comes from /proc.
    if (map->l_name == nullptr || map->l_name[0] == '\0') return ProgramPath();
    return map->l_name;
}

HMODULE GetModuleHandle(const char* name) {
    if (name == nullptr) return ProgramHandle();
    NameSearch search{name, {}, false};
    dl_iterate_phdr(MatchModuleName, &search);
    if (search.Matched) return HandleOfLoaded(search.Found.c_str());
    // The walk above skips the program because its entry has no name, so the program's file name
    // is compared here.
    if (EqualNoCase(FileNamePart(ProgramPath()), name)) return ProgramHandle();
    return nullptr;
}

HMODULE ModuleFromAddress(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
        return nullptr;
    // l_name is empty for the program, and HandleOfLoaded turns that into the program's handle.
    return HandleOfLoaded(map->l_name);
}

// What the plug-in libraries and the test host are linked with: a plug-in loaded to play or to
// read tune information brings in no widget toolkit; the dialog library beside it does.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The DT_NEEDED names of a 64-bit ELF file, read from its dynamic section.
std::vector<std::string> NeededLibraries(const std::string& path) {
    // Reads the whole file. Anything shorter than an ELF header, or without the ELF magic, gives
    // an empty list, which the test catches with its emptiness check.
    std::ifstream file(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> needed;
    if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) return needed;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    // Fetches a section header by index. One lying past the end of the image comes back zeroed, so
    // its type is SHT_NULL and the loop skips it.
    const auto section = [&](size_t index) {
        Elf64_Shdr entry{};
        const size_t at = header.e_shoff + index * header.e_shentsize;
        if (at + sizeof entry <= image.size()) std::memcpy(&entry, image.data() + at, sizeof entry);
        return entry;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        // The dynamic section's sh_link names the string table that the DT_NEEDED offsets point
        // into.
        const Elf64_Shdr strings = section(dynamic.sh_link);
        for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, image.data() + at, sizeof entry);
            // DT_NULL ends the dynamic array, even where the section has room for more entries.
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag == DT_NEEDED && strings.sh_offset + entry.d_un.d_val < image.size())
                needed.emplace_back(image.c_str() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

bool NeedsWidgetToolkit(const std::vector<std::string>& needed) {
    for (const std::string& name : needed)
        if (name.find("Qt") != std::string::npos) return true;
    return false;
}

std::vector<std::string> Plugins() {
    std::vector<std::string> plugins{SCRIPTED_PLUGIN};
    std::istringstream list(FORMAT_PLUGINS);
    for (std::string path; std::getline(list, path, ',');)
        if (!path.empty()) plugins.push_back(path);
    return plugins;
}

TEST(PluginLibrary, NeedsNoWidgetToolkitButItsDialogLibraryDoes) {
    for (const std::string& plugin : Plugins()) {
        SCOPED_TRACE(plugin);
        const std::vector<std::string> needed = NeededLibraries(plugin);
        // An empty list would let the toolkit check pass on nothing, so the library must first be
        // read as ELF.
        ASSERT_FALSE(needed.empty());
        EXPECT_FALSE(NeedsWidgetToolkit(needed));
        // The dialog library sits beside the plug-in: .../nistra.tiv pairs with
        // .../nistra-dialogs.so.
        const std::string dialogs = plugin.substr(0, plugin.rfind(".tiv")) + "-dialogs.so";
        EXPECT_TRUE(NeedsWidgetToolkit(NeededLibraries(dialogs))) << dialogs;
    }
    const std::vector<std::string> host = NeededLibraries(PLUGIN_HOST);
    ASSERT_FALSE(host.empty());
    EXPECT_FALSE(NeedsWidgetToolkit(host));
}

} // namespace

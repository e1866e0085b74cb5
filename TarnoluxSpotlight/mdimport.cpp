// tarnolux-mdimport FILE...
// Runs the metadata importer over each file and prints the attributes it sets, one
// "name = value" line each, in the importer's order; files are separated by an empty line.
// Texts are printed in double quotes, lists as ("a", "b"). A file that cannot be read is
// reported on the error output and makes the exit status 1.

#include "GetMetadataForFile.h"
#include "PropertyList.h"
#include "platform/files/RegularFile.h"

#include <cstdio>
#include <string>

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    int status = 0;
    bool first = true;
    for (int i = 1; i < argc; ++i) {
        const char* path = argv[i];
        // An empty file is indexed (it has a name, no type); a folder, pipe or device is not.
        if (const RegularFile file(path, EmptyFile::Allowed); !file) {
            std::fprintf(stderr, "%s: cannot read %s: it %s\n", argv[0], path,
                         FileRefusalText(file.Refusal()));
            status = 1;
            continue;
        }
        mac::PropertyList attributes;
        GetMetadataForFile(nullptr, attributes.handle(), "", path);
        if (!first) std::fputs("\n", stdout);
        first = false;
        for (const auto& entry : attributes.entries()) {
            std::string value;
            if (entry.isArray) {
                value = "(";
                for (size_t k = 0; k < entry.values.size(); ++k)
                    value += (k ? ", " : "") + quoted(entry.values[k]);
                value += ")";
            } else {
                value = quoted(entry.values.front());
            }
            std::printf("%s = %s\n", entry.key.c_str(), value.c_str());
        }
    }
    return std::fflush(stdout) == 0 ? status : 1;
}

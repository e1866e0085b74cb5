// The files the program ships with are found by the built program in the build tree and by the
// program installed with "cmake --install", each with the content of the source tree's file.

#include "Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ProgramResources, BuiltAndInstalledProgramFindEveryResource) {
    const std::string installedPrograms = std::string(INSTALLED_PREFIX) + "/bin";
    for (const char* program : {"tarnolux", "tarnolux-reader"})
        EXPECT_TRUE(std::filesystem::is_regular_file(installedPrograms + "/" + program)) << program;
    // The help menu's texts, the export page template and the information links.
    for (const char* name : {"history.html", "license.html", "about.html", "default.html", "infoUrls.xml"}) {
        const std::string expected = contentOf(std::string(TARNOLUX_RESOURCES_DIR) + "/" + name);
        ASSERT_FALSE(expected.empty()) << name;
        for (const std::string& programFolder : {std::string(BUILT_PROGRAM_FOLDER), installedPrograms}) {
            SCOPED_TRACE(programFolder + " " + name);
            const auto found = mac::pathForResource(name, programFolder);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(contentOf(*found), expected);
        }
    }
    EXPECT_FALSE(mac::pathForResource("absent.html", BUILT_PROGRAM_FOLDER).has_value());
}

/*
 * Checks compareVersions against a table of pairs, each run both ways so that swapping the
 * arguments must negate the result. The pairs show that dotted parts compare as numbers, that
 * missing parts count as zero, that a suffix such as b1 sorts before the bare version, and that a
 * leading space or an overlong number is accepted.
 */
#include "VersionCompare.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(VersionCompare, OrdersDottedVersionsByNumber) {
    const VersionCase cases[] = {
        {"0.4.1", "0.4.2", -1}, {"0.4.10", "0.4.2", 1}, {"0.4.2", "0.4.2", 0},
        {"0.5", "0.4.2", 1},    {"1.0", "1", 0},        {"1", "1.0.1", -1},
        {"0.10", "0.9.9", 1},   {"0.04", "0.4", 0},     {"0.5b1", "0.5", -1},
        {"0.5b1", "0.5b2", -1}, {"", "0", 0},           {"", "0.1", -1},
        {"2.0", "10.0", -1},    {" 1.2", "1.2", 0},     {"123456789012345678901.1", "9.1", 1},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(tarnolux::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Running every pair reversed catches a comparison that is not antisymmetric, for example
        // one that answers -1 both ways.
        EXPECT_EQ(tarnolux::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

} // namespace

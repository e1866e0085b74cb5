// tarnolux-reader read [--scan] -- FILE   prints the module's track name, type and length
// tarnolux-reader try -- FILE             loads the module with each playing library
// tarnolux-reader plays -- FILE           prints "plays" when one of them loads it, else "no"
// tarnolux-reader convert LIBRARY OUTPUT -- FILE   writes FILE as a WAV file with libxmp
//                                         ("xmp") or libopenmpt ("openmpt")
// tarnolux-reader play [--nosound] [--stall-limit=MS]   plays modules as the player asks on
//                                         standard input
//
// The player runs this for every file it adds and before a file plays, so that a decoding
// library that crashes or loops on a damaged file takes only this process down.

#include "ModuleReading.h"
#include "PlaybackServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// In a sanitizer build, what the decoding libraries keep until exit is not this reader's answer:
// a leak report would turn a good reading into a failed one. And a library's crash stays the
// signal it is, for the player to tell, rather than becoming the sanitizer's report and exit.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
}

int main(int argc, char** argv) {
    std::string mode, path;
    std::vector<std::string> operands;
    bool scan = false, noSound = false;
    long stallLimit = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (mode.empty()) {
            mode = argument;
        } else if (argument == "--scan") {
            scan = true;
        } else if (argument == "--nosound") {
            noSound = true;
        } else if (argument.rfind("--stall-limit=", 0) == 0) {
            stallLimit = std::strtol(argument.c_str() + 14, nullptr, 10);
        } else if (argument == "--" && i + 1 < argc) {
            path = argv[++i];
        } else {
            operands.push_back(argument);
        }
    }
    if (mode == "play")
        return tarnolux::servePlayback(noSound, std::chrono::milliseconds(std::max(0L, stallLimit)));
    const bool converting = mode == "convert" && operands.size() == 2;
    if ((mode != "read" && mode != "try" && mode != "plays" && !converting) || path.empty()) {
        std::fprintf(stderr,
                     "usage: %s read [--scan] -- FILE | try -- FILE | plays -- FILE | convert LIBRARY OUTPUT "
                     "-- FILE | play [--nosound] [--stall-limit=MS]\n",
                     argv[0]);
        return 2;
    }
    tarnolux::failOnTestMark(path);
    if (mode == "try") {
        tarnolux::tryModuleFile(path);
        return 0;
    }
    std::string answer;
    if (converting) {
        std::string failure;
        const int64_t seconds = tarnolux::convertModuleFile(operands[0], path, operands[1], failure);
        answer = tarnolux::encodeConversion(seconds, failure);
    } else if (mode == "plays") {
        answer = tarnolux::modulePlays(path, true) ? "plays\n" : "no\n";
    } else {
        answer = tarnolux::encodeModuleReading(tarnolux::readModuleFile(path, scan));
    }
    return std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size() && std::fflush(stdout) == 0
               ? 0
               : 1;
}

// Reading a tune file's header as the plug-in does for the playlist: file, ICE! unpacking and
// header, in the machine's second memory.
#include "FuzzInput.h"

#include "machine/EmuMachine.h"
#include "plugins/sndh/SndhLoader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static EmuMachine* const machine = new EmuMachine;
    static FuzzInputFile* const file = new FuzzInputFile;
    TuneInfo info{};
    const int32_t result = sndh::ReadTuneInfo(*machine, info, file->Hold(data, size));
    if (result != PluginSuccess && result != PluginFileTooLarge) std::abort();
    if (result == PluginSuccess && (info.SubtuneCount < 1 || info.Title[sizeof info.Title - 1] != 0))
        std::abort();
    return 0;
}

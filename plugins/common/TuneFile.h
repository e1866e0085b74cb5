// Opening tune files, the same way in every format plug-in.
#pragma once

#include "platform/files/RegularFile.h"
#include "plugins/common/PluginInterface.h"

#include <cstdint>

// The result for a tune file that was refused: a folder, pipe or device cannot be opened as a
// tune; an empty file is no tune of the format.
inline int32_t RefusedTuneResult(const RegularFile& file) {
    return file.Refusal() == FileRefusal::Empty ? PluginFileTooLarge : PluginFileNotFound;
}

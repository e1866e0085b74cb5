#pragma once

// What the information panel shows of one playlist record without playing it, gathered from the
// module information reader and, in this order, the MilkyPlay framework, libmikmod (on its
// no-sound driver unless it is playing) or the TFMX framework.

#include <cstdint>
#include <string>
#include <vector>

namespace tarnolux {

class modplayer;

struct InfoSubSongRow {
    std::string Number; // "%2d"
    int SongNumberInFile = 0;
    int Start = 0;
    int End = 0;
    int Length = 0;
};

struct InformationPanel {
    int currentInfoIndex = -1;
    bool infoButtonPrev = false, infoButtonNext = false;
    std::string infoLabelIns;
    std::string infoSongname, infoModtyp, infoBpm, infoPath, infoInstrument, infoPattern, infoTime;
    std::string infoDate, infoDate2, infoFilesize, infoSubSongNum = "0", infoURL;
    // "" no image, "file" the file's own icon, "tfmx.icns" the TFMX image.
    std::string infoimage;
    std::string tableComment;
    std::vector<std::string> samples_record;     // sample names
    std::vector<std::string> instruments_record; // instrument names
    std::vector<InfoSubSongRow> infoSubSongRecord;
    std::string subSongTabLabel = "Sub-Songs ( 0 )";
    std::string title; // "<name> (<file name>)", the file name alone without a name
    std::string path;  // the file read (the unpacked module for an archive)
};

// "%.0lf KB" of bytes / 1024 + 1, or "%.1lf MB" above 1024 of those.
std::string infoFileSizeText(int64_t bytes);

// Loads the row of the shown list (the search result while a search is active) into the panel.
// The previous and next buttons follow index even when it fails. False when the index is outside
// the rows or the record's file cannot be read (the caller beeps; the panel keeps its texts).
bool loadTrackInformation(modplayer& player, InformationPanel& panel, int index);

// Gives the sub-song rows of a TFMX file shown in the panel the lengths found since; false when
// none changed.
bool takeFoundTfmxLengths(modplayer& player, InformationPanel& panel);

} // namespace tarnolux

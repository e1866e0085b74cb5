/*
 * Test doubles for playlist controller tests: RecordingUi stands in for the table and window,
 * counting or storing every call and returning canned answers, and Library wires a modplayer to it
 * and to user defaults kept in a temporary folder. Tests drive the player, then read the recorded
 * fields.
 */
#pragma once

// A controller with its user defaults in a scratch folder and a recording stand-in for the
// playlist table and the main window.

#include "PlaylistUi.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "modplayer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace storesupport {

class RecordingUi : public tarnolux::PlaylistUi {
  public:
    void reloadTable() override { ++reloads; }
    std::vector<int> selectedRows() const override { return selection; }
    // The last selected row stands for the current one; -1 when nothing is selected.
    int selectedRow() const override { return selection.empty() ? -1 : selection.back(); }
    // Any negative row clears the selection instead of storing it.
    void selectRow(int row) override { selection = row < 0 ? std::vector<int>() : std::vector<int>{row}; }
    std::string highlightedColumn() const override { return highlight; }
    void setHighlightedColumn(const std::string& column) override { highlight = column; }
    std::string searchText() const override { return searchField; }
    void setSearchText(const std::string& text) override { searchField = text; }
    void setStatusText(const std::string& text, bool) override { statusTexts.push_back(text); }
    void setSummary(const std::string& text) override { summary = text; }
    void selectPlaylistInDrawer(const std::string& name) override { drawer = name; }
    void revealFile(const std::string& path) override { revealed = path; }
    void beep() override { ++beeps; }
    void alert(const std::string& title, const std::string&) override { alerts.push_back(title); }
    // Records "title: message" and answers with confirmAnswer, which is true unless a test sets
    // it, so confirmations go ahead by default.
    bool confirm(const std::string& title, const std::string& message, const std::string&,
                 const std::string&) override {
        questions.push_back(title + ": " + message);
        return confirmAnswer;
    }

    int reloads = 0, beeps = 0;
    bool confirmAnswer = true;
    std::vector<std::string> questions, alerts;
    std::vector<int> selection;
    std::string highlight, searchField, summary, drawer, revealed;
    std::vector<std::string> statusTexts;
};

struct Library {
    testsupport::TempFolder folder;
    // Declared after folder, so the folder exists when the defaults file path is derived from it.
    mac::UserDefaults defaults{folder.file("config/tarnolux/tarnolux.plist")};
    RecordingUi ui;
    tarnolux::modplayer player;

    // Both pointers refer to members of this object, so the player must not be used after the
    // Library is destroyed.
    Library() {
        player.defaults = &defaults;
        player.playlistUi = &ui;
    }
    // A copy of a shared module under a name of our choosing.
    std::string module(const std::string& shared, const std::string& name) const {
        return folder.write(name, testsupport::readAll(testsupport::testdata("modules/" + shared)));
    }
    std::string empty(const std::string& name) const { return folder.write(name, {}); }
    // Lists each record's tbcol1 in record order.
    std::vector<std::string> names(const std::vector<tarnolux::TrackRecord>& records) const {
        std::vector<std::string> result;
        for (const auto& r : records) result.push_back(r.tbcol1);
        return result;
    }
};

} // namespace storesupport

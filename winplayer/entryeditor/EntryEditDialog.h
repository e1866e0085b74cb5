// The playlist entry editor: title, composer, subtune, playtime and replay rate of one entry.
// Nothing is written to the tune file; the change lives in the playlist.
#pragma once

#include "winplayer/entryeditor/EntryEdit.h"
#include "winplayer/playlist/PlaylistEntries.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTimeEdit;

class EntryEditDialog : public QDialog {
  public:
    explicit EntryEditDialog(const EntryEdit& edit, QWidget* parent = nullptr);

    // The values after Update, corrected.
    const EntryEdit& Result() const { return Edit; }

  private:
    void Update();

    EntryEdit Edit;
    QLineEdit* Title;
    QLineEdit* Composer;
    QComboBox* Subtune;
    QTimeEdit* Playtime;
    QLineEdit* Playfreq;
};

// Edits the entry at the row in the dialog; true when it was updated (the caller restarts the
// tune when the entry is the current one and plays). autoLength and defaultPlaytime as for
// ApplyEdit.
bool EditEntry(QWidget* parent, PlaylistEntries& list, int row, bool autoLength, int32_t defaultPlaytime);

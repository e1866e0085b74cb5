// The SNDH header editor's dialog (5017): the tags of one tune, and "Update", which writes the
// tune with its new header. Control ids are the widgets' object names.
#pragma once

#include "platform/win/Window.h"
#include "plugins/sndh/SndhDialogs.h"
#include "plugins/sndh/SndhHeaderEdit.h"

#include <QComboBox>
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimeEdit;

namespace sndh {

// A drop-down list that lets its owner refill it just before it drops down.
class SubtuneList : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> AboutToDrop;
    void showPopup() override;
};

class SndhHeaderDialog : public QDialog {
  public:
    static constexpr int TemplateId = 5017;
    static constexpr int MaxTextLength = 64;

    // subtune: the subtune the host is showing (1-based). pack packs a rebuilt tune; without it
    // tunes are saved unpacked.
    SndhHeaderDialog(EditableTune tune, std::string path, int32_t subtune, HeaderEditOptions options,
                     Packer pack, HWND mainWindow, QWidget* parent = nullptr);

    const HeaderEditOptions& Options() const { return Choice; }
    // The header as the controls hold it (the "Update" rules for a count or frequency of 0
    // applied).
    SndhHeaderFields Fields();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowTags();
    // The text of field 0-4 (title, composer, ripper, converter, year) as the tune gives it.
    const std::string& TuneText(int field) const;
    // Whether the field holds its text as it was shown.
    bool AsShown(int field) const;
    // The field's text as it is written (ANSI, trimmed).
    std::string Text(int field) const;
    // Why an edited text cannot be written as it stands: the field, and the characters that
    // Windows-1252 does not have or that the player would read as others, or the bytes of the tune's
    // text that the field cannot show; empty when every text can.
    std::string UnwritableText() const;
    void RefillList(SubtuneList* list);
    void ShowPlayTime();
    void TimerChosen();
    void Update();
    int32_t CountValue() const;

    EditableTune Tune;
    std::string Path;
    int32_t HostSubtune;
    HeaderEditOptions Choice;
    Packer Pack;
    HWND MainWindow;
    bool Placed = false;
    std::array<uint16_t, SndhHeader::MaxSubtunes + 1> Times{};
    int32_t FileCount = 1; // the count as the file gives it

    QLineEdit* Texts[5];
    QLineEdit* Count;
    QCheckBox* EditCount;
    SubtuneList* DefaultList;
    QRadioButton* Timers[5]; // A, B, C, D, VBL
    QLineEdit* Frequency;
    QLabel* FrequencyLabels[2];
    SubtuneList* TimeList;
    QTimeEdit* Time;
    QCheckBox* SaveUnpacked;
    QCheckBox* UpdateEntries;
};

// PluginHeaderEdit of the SNDH plug-in: reads the tune, shows the dialog modally without parent
// and saves on "Update"; a save that fails leaves the dialog open. 1 or 0 (the state of "Update
// Playlist Entry(s)") after a saved "Update", 0 after "Cancel"; PluginFileNotFound or PluginFileTooLarge when
// the file cannot be read or is too large; PluginTagMissing, after a message box, when it has no SNDH header.
// options are updated only by "Update".
int32_t RunSndhHeaderEditor(const std::string& path, int32_t subtune, HWND mainWindow,
                            HeaderEditOptions& options, const Packer& pack);

} // namespace sndh

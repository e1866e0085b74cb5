// What the develop windows of the Paula and DMA plug-ins share: their read-only hexadecimal
// fields, and the filter controls (box 7001, sliders 7002 and 7004 with their value fields 7003
// and 7005) that set the mixer's output filter.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QSlider;
class QTimer;
class QWidget;

// " $" and a fixed number of upper-case hexadecimal digits.
std::string DevelopHex(uint32_t value, int digits);

// A read-only field and a check box named by their control ids.
QLineEdit* DevelopField(int id, QWidget* parent);
QCheckBox* DevelopBox(int id, const char* text, QWidget* parent);

// The filter part of a develop window's data.
struct DevelopFilterData {
    bool FilterOn = false;
    int Cutoff = 0; // slider positions, 0-100
    int Resonance = 0;
    std::string CutoffText;
    std::string ResonanceText;
};

// One refresh of the filter data: the box and the sliders go into the mixer's settings (single
// stores the audio thread picks up at its next buffer), the value texts come back.
void RefreshDevelopFilter(DevelopFilterData& data, uint16_t& enabled, float& cutoff, float& resonance);

// The filter controls of a develop window, laid out in a grid of their own.
class DevelopFilterControls {
  public:
    static constexpr int FilterBox = 7001;
    static constexpr int CutoffSlider = 7002;
    static constexpr int CutoffField = 7003;
    static constexpr int ResonanceSlider = 7004;
    static constexpr int ResonanceField = 7005;

    // Builds the controls into grid (from row on) and sets them from the mixer's settings.
    DevelopFilterControls(QWidget* parent, QGridLayout* grid, int row, uint16_t enabled, float cutoff,
                          float resonance);

    DevelopFilterData Read() const;
    void Write(const DevelopFilterData& data);

  private:
    QCheckBox* FilterOnBox = nullptr;
    QSlider* Cutoff = nullptr;
    QSlider* Resonance = nullptr;
    QLineEdit* CutoffValue = nullptr;
    QLineEdit* ResonanceValue = nullptr;
};

// Sets a field's text only when it changed, so that a selection in it survives a refresh.
void SetDevelopText(QLineEdit* field, const std::string& text);

// A develop window: a modeless tool window without parent, named by its template id, that
// refreshes from timer 1 while it is shown. Showing places it at the top-left corner of the
// work area; closing hides it and stops the timer (it stays until the plug-in is unloaded).
class DevelopWindow : public QDialog {
  public:
    // One timer tick: controls to data, refresh, data to controls.
    virtual void Refresh() = 0;

  protected:
    DevelopWindow(int templateId, const QString& caption, int refreshMs);
    // Gives the window its template's size in dialog units of its font.
    void SizeToTemplate(int widthUnits, int heightUnits);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QTimer* Timer = nullptr;
    int RefreshMs;
};

// The configuration/about dialog (5016) every plug-in shows through PluginConfig: the plug-in's
// name, coder, comment, version and file types. The SNDH plug-in derives a taller variant with
// its filter controls. Control ids are the widgets' object names.
#pragma once

#include "plugins/common/PluginInterface.h"
#include "platform/win/WindowRect.h"

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>

class QLabel;
class QVBoxLayout;

// "1.00   <date>" for version 0x0100: the high byte in hex, a dot, the last two hex digits of
// the version, then the file date in angle brackets.
std::string PluginVersionText(const PluginInfo& info);

// "*.tfx , *.tfmx , *.mdat": slot 0, then every further non-empty slot.
std::string PluginFileTypeText(const PluginInfo& info);

// Where a dialog of the given frame size goes: its top-left corner at the owner's bottom-left
// corner, pulled left and up where it would leave the work area on the right or at the bottom.
QPoint PlaceBelowOwner(const RECT& owner, const QRect& workArea, const QSize& size);

// Moves a plug-in dialog below the host window as PlaceBelowOwner says, within the primary
// screen's work area.
void PlaceBesideHostWindow(QWidget& dialog, HWND mainWindow);

// Dialog units of a font in pixels: a quarter of the average character width across, an
// eighth of the character height down.
QSize DialogUnitsToPixels(const QFont& font, int x, int y);

class PluginConfigDialog : public QDialog {
  public:
    static constexpr int TemplateId = 5016;

    // mainWindow is the host window the dialog places itself below.
    PluginConfigDialog(const PluginInfo& info, HWND mainWindow, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

    // Room above the OK and cancel buttons for a variant's own controls.
    QVBoxLayout* ExtraArea() const { return Extra; }
    // Places the dialog below the host window (called when the dialog first shows).
    void PlaceBesideHost();

  private:
    HWND MainWindow;
    QVBoxLayout* Extra = nullptr;
    bool Placed = false;
};

// Builds the dialog for info without parent and runs it modally.
void RunPluginConfigDialog(const PluginInfo& info, HWND mainWindow);

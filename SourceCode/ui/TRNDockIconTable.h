#pragma once

// The table of icon sets in the preferences: one row per set showing its image. Icon files
// dropped on it are offered to the owner as a whole-table drop; Delete on a row the user added
// asks the owner to remove it, on a built-in row it beeps.

#include "TRNDockController.h"

#include <QTableWidget>

#include <string>
#include <vector>

namespace tarnolux {

class TRNDockIconTable : public QTableWidget {
    Q_OBJECT
  public:
    explicit TRNDockIconTable(QWidget* parent = nullptr);

    // Shows the sets; the selection stays on its row when there still is one.
    void reloadData(const std::vector<DockIconRecord>& records);
    // The selected row, -1 for none.
    int selectedRow() const;
    void selectRow(int row);
    bool dragging() const { return _dragging; }

  signals:
    // A row was clicked: its set is to be applied.
    void changeDockIcon();
    void deleteDockRecordObject(int row);
    void acceptDockIconDrag(const std::vector<std::string>& paths);
    void beep();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool _dragging = false;
};

// The local files of a drag, in order; none when its first item is no icon file.
std::vector<std::string> droppedIconFiles(const QMimeData* data);

} // namespace tarnolux

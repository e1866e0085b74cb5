// FolderPicker: lets the user choose a folder, starting at a given one.
#pragma once

#include <QString>

#include <string>

class QWidget;

class FolderPicker {
  public:
    static constexpr int Chosen = 1, Cancelled = 2;

    // An empty start folder means the process's current folder. A file's path starts in the
    // folder that holds it.
    FolderPicker(QWidget* owner, const std::string& startFolder);
    virtual ~FolderPicker() = default;

    void SetTitle(const std::string& title) { Title = title; }
    std::string ChosenFolder() const { return Folder; }
    // Chosen when a folder was chosen, else Cancelled (the chosen folder then stays empty).
    virtual int PickFolder();

    // The start folder of the picker made last.
    static std::string StartFolder();

  private:
    QWidget* Owner;
    std::string Title;
    std::string Folder;
};

/*
 * Handles the drag-and-drop steps of the player's windows. DraggedFiles and FileSystemPaths turn a
 * drag's data into paths, AnyAddable asks WhyNotAdded about each path, and the accept and answer
 * functions set the event's action before the files are taken from the event loop.
 */
#include "winplayer/mainwindow/FileDrop.h"

#include "winplayer/playlist/AddCheck.h"

#include <QFile>
#include <QMimeData>

#include <algorithm>

QStringList DraggedFiles(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

std::vector<std::string> FileSystemPaths(const QStringList& paths) {
    std::vector<std::string> named;
    for (const QString& path : paths) named.push_back(QFile::encodeName(path).toStdString());
    return named;
}

bool AnyAddable(PlayerEngine& engine, const std::vector<std::string>& paths) {
    return std::any_of(paths.begin(), paths.end(),
                       [&](const std::string& path) { return WhyNotAdded(engine, path).empty(); });
}

namespace {

// A copy where the drag offers one; a drag that offers none is not the player's.
bool TakeAsCopy(QDropEvent* event) {
    // A drag that cannot be a copy is left unanswered, so the caller ignores it.
    if (!(event->possibleActions() & Qt::CopyAction)) return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

void AcceptFileDrag(QDropEvent* event) {
    if (DraggedFiles(event->mimeData()).isEmpty() || !TakeAsCopy(event)) event->ignore();
}

void AnswerFileDrop(QDropEvent* event, bool canAdd, QObject* context, std::function<void()> take) {
    if (!canAdd || !TakeAsCopy(event)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
    // Queued, so take runs only after this handler has returned and the drop has been answered;
    // the call is dropped if context is deleted first.
    QMetaObject::invokeMethod(context, std::move(take), Qt::QueuedConnection);
}

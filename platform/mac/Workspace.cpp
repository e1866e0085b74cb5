#include "Workspace.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace mac {

bool recycleFile(const std::string& path) {
    // Qt sets up the home trash only inside an existing data folder; without one it would file
    // the trash into the working folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data)) return false;
    return QFile::moveToTrash(QString::fromStdString(path));
}

} // namespace mac

#include "Workspace.h"

#include <QFile>
#include <QString>

namespace mac {

bool recycleFile(const std::string& path) {
    return QFile::moveToTrash(QString::fromStdString(path));
}

} // namespace mac

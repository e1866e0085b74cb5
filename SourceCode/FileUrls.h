#pragma once

// Local file addresses for drags, drops, the clipboard and the desktop's media controls. Paths are the file
// system's bytes, which need not be UTF-8 and which a QString then cannot hold: such bytes travel
// percent-encoded in the address and are taken from it the same way.

#include "FileAddress.h"
#include "Text.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <string>

namespace tarnolux {

// The path of a local file address, as bytes.
inline std::string localFilePath(const QUrl& url) {
    if (!url.host().isEmpty()) return url.toLocalFile().toStdString(); // another machine's share
    return percentDecoded(url.path(QUrl::FullyEncoded).toStdString());
}

// The address of a local file.
inline QUrl fileUrl(const std::string& path) {
    if (mac::isValidUtf8(path)) return QUrl::fromLocalFile(QString::fromStdString(path));
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

} // namespace tarnolux

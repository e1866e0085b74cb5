/*
 * Wraps desktop services in Qt: moving a file to the trash, checking a link before handing it to
 * xdg-open, and building a mailto link. openURL opens only links that isWellFormedLink accepts,
 * and the program is started detached with the link as a single argument.
 */
#include "Workspace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace mac {

bool recycleFile(const std::string& path) {
    // Qt sets up the home trash only inside an existing data folder; without one it would file
    // the trash into the working folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data)) return false;
    return QFile::moveToTrash(QString::fromStdString(path));
}

bool isWellFormedLink(const std::string& url) {
    // Spaces, control bytes and DEL are rejected before parsing, since QUrl's strict mode is not
    // relied on to catch each of them.
    if (url.empty() || std::any_of(url.begin(), url.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u == 0x7f;
        }))
        return false;
    const QUrl link(QString::fromStdString(url), QUrl::StrictMode);
    if (!link.isValid()) return false;
    const QString scheme = link.scheme().toLower();
    if (scheme == "http" || scheme == "https") return !link.host().isEmpty();
    // A mailto link carries its address in the path, so any host means it is not a plain address.
    if (scheme != "mailto" || !link.host().isEmpty()) return false;
    const QString address = link.path();
    const qsizetype at = address.indexOf('@');
    // Requires exactly one '@' with text on both sides: "a@b" passes, while "@b", "a@" and "a@b@c"
    // fail.
    return at > 0 && at < address.size() - 1 && address.indexOf('@', at + 1) < 0;
}

bool openURL(const std::string& url) {
    if (!isWellFormedLink(url)) return false;
    return QProcess::startDetached("xdg-open", {QString::fromStdString(url)});
}

std::string mailtoLink(const std::string& address, const std::string& subject) {
    // Only the subject is percent-encoded; the address goes in as given.
    return "mailto:" + address +
           "?subject=" + QUrl::toPercentEncoding(QString::fromStdString(subject)).toStdString();
}

} // namespace mac

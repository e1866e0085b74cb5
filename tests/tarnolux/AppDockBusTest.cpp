// The numbers of a long job in the running program: drawn on the tray icon while files are
// added, and sent to the desktop's launcher on a session bus of its own.

#include "AppSupport.h"
#include "Dock.h"
#include "LauncherEntry.h"
#include "MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>

#include <filesystem>

using namespace tarnolux;
using appsupport::waitFor;
using testsupport::TempFolder;
namespace fs = std::filesystem;

namespace {

class LauncherWatcher : public QObject {
    Q_OBJECT
  public:
    std::vector<std::pair<QString, QVariantMap>> updates;
  public slots:
    void update(const QString& uri, const QVariantMap& properties) { updates.emplace_back(uri, properties); }
};

} // namespace

TEST(AppDockBus, AddingAFolderShowsLeftAndDoneOnTheIconAndTheLauncher) {
    TempFolder folder;
    fs::create_directories(folder.file("tunes"));
    for (const char* name : {"mod/ponylips.mod", "xm/stereo.xm", "it/stereo.it"})
        fs::copy_file(testsupport::testdata(std::string("modules/") + name),
                      folder.file("tunes/" + fs::path(name).filename().string()));
    appsupport::StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    const QImage plain = app.dock->currentIcon();

    LauncherWatcher watcher;
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
    ASSERT_TRUE(client.connect("", kLauncherEntryPath, kLauncherEntryInterface, "Update", &watcher,
                               SLOT(update(QString, QVariantMap))));

    // What the icon showed at each step.
    std::vector<std::vector<int>> numbers;
    std::vector<QImage> icons;
    const auto show = app.window->dockNumbers;
    app.window->dockNumbers = [&](const std::vector<int>& n) {
        show(n);
        numbers.push_back(n);
        icons.push_back(app.dock->currentIcon());
    };
    app.player.addDragDroptorecord({folder.file("tunes")}, -1);
    EXPECT_EQ(app.player.record.size(), 3u);

    // The dropped folder (1 left), then its three files counting down, then the plain icon.
    const std::vector<std::vector<int>> expected = {{1, 0}, {3, 0}, {2, 1}, {1, 2}, {0}, {0}};
    ASSERT_EQ(numbers, expected);
    EXPECT_EQ(icons[1].pixelColor(4, 118), QColor(255, 0, 0));
    EXPECT_EQ(icons[2].pixelColor(5, 20), QColor::fromRgbF(0, 0.6f, 0).toRgb()); // the "done" badge
    EXPECT_EQ(icons.back(), plain);

    ASSERT_TRUE(waitFor([&] { return watcher.updates.size() >= expected.size(); }, 5000));
    EXPECT_EQ(watcher.updates[1].first, kLauncherAppUri);
    const QVariantMap& midway = watcher.updates[3].second; // 1 left, 2 done
    EXPECT_EQ(midway["count"].toLongLong(), 1);
    EXPECT_TRUE(midway["count-visible"].toBool());
    EXPECT_DOUBLE_EQ(midway["progress"].toDouble(), 2.0 / 3.0);
    EXPECT_TRUE(midway["progress-visible"].toBool());
    const QVariantMap& done = watcher.updates.back().second;
    EXPECT_FALSE(done["count-visible"].toBool());
    EXPECT_FALSE(done["progress-visible"].toBool());
    QDBusConnection::disconnectFromBus("client");
}

#include "AppDockBusTest.moc"

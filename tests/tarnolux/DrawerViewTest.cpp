#include "StoreSupport.h"
#include "TRNDrawerView.h"

#include <QTest>

#include <gtest/gtest.h>

using tarnolux::PlaylistDrawer;
using tarnolux::TRNDrawerView;

namespace {

struct DrawerView : ::testing::Test {
    DrawerView() {
        drawer.awake();
        view = std::make_unique<TRNDrawerView>(drawer);
        view->askName = [this](const QString& title, const QString&, const QString& name) {
            asked.push_back(title + ":" + name);
            return std::optional<QString>(answer);
        };
    }
    storesupport::Library lib;
    PlaylistDrawer drawer{lib.player};
    std::unique_ptr<TRNDrawerView> view;
    std::vector<QString> asked;
    QString answer = "Mine";
};

TEST_F(DrawerView, KeysAddRenameShowAndDelete) {
    ASSERT_EQ(view->count(), 5);
    QTest::keyClicks(view.get(), "n");
    ASSERT_EQ(asked, std::vector<QString>{"Add Playlist:"});
    ASSERT_EQ(view->count(), 6);
    EXPECT_EQ(view->item(5)->text(), "Mine");
    EXPECT_EQ(view->currentRow(), 5);
    EXPECT_EQ(lib.player.active_playlist, "Mine");

    // Return on row 2 does nothing; on a user row it renames.
    view->setCurrentRow(2);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(asked.size(), 1u);
    view->setCurrentRow(5);
    answer = "Yours";
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(asked.back(), "Rename Playlist:Mine");
    EXPECT_EQ(view->item(5)->text(), "Yours");
    EXPECT_EQ(lib.player.active_playlist, "Yours");

    view->setCurrentRow(0);
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_EQ(lib.player.active_playlist, "Main Library");
    QTest::keyClick(view.get(), Qt::Key_Delete);
    EXPECT_EQ(view->count(), 6);
    view->setCurrentRow(5);
    QTest::keyClick(view.get(), Qt::Key_Delete);
    EXPECT_EQ(view->count(), 5);
    EXPECT_EQ(view->currentRow(), 4);
}

} // namespace

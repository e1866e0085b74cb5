// The whole skin put together: the bitmaps exist at their sizes, and no magenta reaches the
// screen anywhere once the controls are drawn over the window.
#include "SkinWindowFixture.h"

#include <QApplication>

#include <cstring>
#include <link.h>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(SkinBitmaps, HaveTheSizesTheWindowsExpect) {
    const struct {
        int Id, Width, Height;
    } sizes[] = {{140, 336, 139}, {190, 336, 18}, {189, 336, 18}, {180, 320, 200}, {183, 110, 15},
                 {161, 52, 11},   {160, 52, 11},  {162, 5, 11},   {163, 5, 11},    {197, 24, 23},
                 {186, 18, 18},   {150, 10, 11},  {259, 51, 5},   {264, 27, 5},    {221, 22, 22}};
    for (const auto& size : sizes) {
        QImage image = LoadSkinImage(size.Id);
        ASSERT_FALSE(image.isNull()) << size.Id;
        EXPECT_EQ(image.size(), QSize(size.Width, size.Height)) << size.Id;
    }
    EXPECT_TRUE(LoadSkinImage(1).isNull());
}

// Each image plug-in costs the player's start a library load; the skin's PNG needs none of them.
TEST(SkinBitmaps, ReadWithoutLoadingImagePlugins) {
    ASSERT_FALSE(LoadSkinImage(140).isNull());
    std::string loaded;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* names) {
            if (std::strstr(info->dlpi_name, "imageformats") != nullptr)
                *static_cast<std::string*>(names) += std::string(info->dlpi_name) + ' ';
            return 0;
        },
        &loaded);
    EXPECT_EQ(loaded, "");
}

TEST(SkinBitmaps, NoMagentaShowsThroughTheControls) {
    SkinWindowFixture window;
    window.Label(1010)->SetText("Sunset Drive \x84\x94\x81 (Remix)", SkinLabel::AlignLeft);
    window.Label(1011)->SetText("A. Composer", SkinLabel::AlignLeft);
    window.Label(1012)->SetText("SNDH player", SkinLabel::AlignLeft);
    window.Label(1019)->SetText("3/12", SkinLabel::AlignRight);
    window.Label(1013)->SetText("50Hz", SkinLabel::AlignRight);
    window.Label(1009)->SetText("02:37", SkinLabel::AlignLeft);
    window.Button(1016)->SetCheck(1);
    window.Button(1071)->setEnabled(false);
    window.Slider(1008)->SetPos(150);
    window.show();
    QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Kept beside the test for a look at the whole skin.
    picture.scaled(picture.size() * 3).save(SKIN_PREVIEW_DIR "/skin_preview_x3.png");
    int magenta = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) magenta += (picture.pixel(x, y) & 0xFFFFFF) == SkinMagenta;
    }
    EXPECT_EQ(magenta, 0);
}

} // namespace

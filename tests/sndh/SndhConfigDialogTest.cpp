// The SNDH configuration dialog on the offscreen platform.
#include "plugins/sndh/SndhConfigDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Holds the four settings the dialog reads and writes through the pointers that Live hands out, so
// a Renderer must outlive every dialog built from it; the starting values are the ones the first
// test expects to see shown.
struct Renderer {
    uint16_t FilterOn = 1;
    uint16_t InterpolationOn = 0;
    float Cutoff = 0.6f;
    float Resonance = 0.33f;
    // The braces fill LiveFilter by position, so the pointers must stay in the order filter,
    // interpolation, cutoff, resonance.
    sndh::LiveFilter Live() { return {&FilterOn, &InterpolationOn, &Cutoff, &Resonance}; }
};

PluginInfo SndhInfo() {
    PluginInfo info{};
    info.PluginVersion = 0x0100;
    std::strcpy(info.PluginName, "SNDH Replay");
    std::strcpy(info.Extensions[0], "snd");
    std::strcpy(info.Extensions[1], "sndh");
    return info;
}

// Finds a control by its object name; a missing one is reported under its id and null is returned
// to the caller.
template <class T>
T* Control(QWidget& dialog, const char* id) {
    T* control = dialog.findChild<T*>(QString::fromLatin1(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Runs the modal dialog; once it is up, act on it (the last action should close it).
void RunModal(Renderer& renderer, const std::function<void(QWidget&)>& act) {
    // A zero-delay timer fires only once the modal dialog's own event loop runs, so
    // activeModalWidget is the dialog by then; a failed ASSERT_NE leaves only this lambda.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
    // Both the cancel run and the OK run expect 0 here.
    EXPECT_EQ(sndh::RunSndhConfigDialog(SndhInfo(), nullptr, renderer.Live()), 0);
}

// Runs the event loop until the condition holds; a loaded machine may delay the refresh timer
// well beyond its period, so the bound is generous.
template <typename Condition>
bool WaitUntil(Condition condition, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    // Each pass handles events for at most 5 ms; the last check after the loop decides the result
    // even when the time ran out.
    while (!condition() && clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

} // namespace

TEST(SndhConfigDialog, ShowsTheRenderersValues) {
    Renderer renderer;
    sndh::SndhConfigDialog dialog(SndhInfo(), nullptr, renderer.Live());
    EXPECT_EQ(dialog.objectName(), "5016");
    EXPECT_EQ(dialog.windowTitle(), "Plugin Config Dialog");
    EXPECT_EQ(Control<QLabel>(dialog, "5035")->text(), "SNDH Replay");
    EXPECT_EQ(Control<QLabel>(dialog, "5039")->text(), "*.snd , *.sndh");
    QSlider* cutoff = Control<QSlider>(dialog, "7002");
    // The slider spans 0 to 100 for the values 0.0 to 1.0: a cutoff of 0.6 shows as 60, and the
    // read-only box beside it shows three decimals, "0.600".
    EXPECT_EQ(cutoff->value(), 60);
    EXPECT_EQ(cutoff->minimum(), 0);
    EXPECT_EQ(cutoff->maximum(), 100);
    EXPECT_EQ(cutoff->tickInterval(), 10);
    EXPECT_EQ(cutoff->singleStep(), 1);
    EXPECT_EQ(Control<QSlider>(dialog, "7004")->value(), 33);
    EXPECT_EQ(Control<QLineEdit>(dialog, "5040")->text(), "0.600");
    EXPECT_EQ(Control<QLineEdit>(dialog, "5041")->text(), "0.330");
    EXPECT_TRUE(Control<QLineEdit>(dialog, "5040")->isReadOnly());
    EXPECT_TRUE(Control<QCheckBox>(dialog, "5027")->isChecked());
    EXPECT_EQ(Control<QCheckBox>(dialog, "5027")->text(), "Filter On");
    EXPECT_FALSE(Control<QCheckBox>(dialog, "5028")->isChecked());
    EXPECT_EQ(Control<QCheckBox>(dialog, "5028")->text(), "Interpoll On");
    EXPECT_EQ(Control<QPushButton>(dialog, "5042")->text(), "Reset to default");
}

TEST(SndhConfigDialog, ControlsReachTheRendererWhileOpen) {
    Renderer renderer;
    sndh::SndhConfigDialog dialog(SndhInfo(), nullptr, renderer.Live());
    dialog.show();
    Control<QSlider>(dialog, "7002")->setValue(25);
    Control<QCheckBox>(dialog, "5027")->setChecked(false);
    // The refresh timer applies them.
    ASSERT_TRUE(WaitUntil([&] { return renderer.Cutoff == 0.25f && renderer.FilterOn == 0; }));
    EXPECT_EQ(renderer.Cutoff, 0.25f);
    EXPECT_EQ(renderer.FilterOn, 0);
    EXPECT_EQ(Control<QLineEdit>(dialog, "5040")->text(), "0.250");

    // The reset only moves the controls; the renderer keeps its values until the refresh timer or
    // ApplyControls copies them over.
    Control<QPushButton>(dialog, "5042")->click();
    EXPECT_EQ(renderer.Cutoff, 0.25f); // only the next refresh applies the defaults
    dialog.ApplyControls();
    EXPECT_EQ(renderer.FilterOn, 1);
    EXPECT_EQ(renderer.InterpolationOn, 1);
    EXPECT_FLOAT_EQ(renderer.Cutoff, 0.60f);
    EXPECT_FLOAT_EQ(renderer.Resonance, 0.72f);
    EXPECT_EQ(Control<QLineEdit>(dialog, "5041")->text(), "0.720");
    dialog.reject();
}

TEST(SndhConfigDialog, CancelRestoresAndOkKeepsTheValues) {
    Renderer renderer;
    // Resets, sets resonance to 90 and applies, so the renderer has already changed before either
    // button is pressed.
    const auto change = [](QWidget& dialog) {
        Control<QPushButton>(dialog, "5042")->click(); // reset to default ...
        Control<QSlider>(dialog, "7004")->setValue(90);
        static_cast<sndh::SndhConfigDialog&>(dialog).ApplyControls();
    };
    RunModal(renderer, [&](QWidget& dialog) {
        change(dialog);
        // The button named "2" cancels, and the renderer gets back the values it held when the
        // dialog opened.
        Control<QPushButton>(dialog, "2")->click(); // ... then cancel
    });
    EXPECT_EQ(renderer.FilterOn, 1);
    EXPECT_EQ(renderer.InterpolationOn, 0);
    EXPECT_EQ(renderer.Cutoff, 0.6f);
    EXPECT_EQ(renderer.Resonance, 0.33f);

    RunModal(renderer, [&](QWidget& dialog) {
        change(dialog);
        // The button named "1" is OK, so the applied values stay: interpolation 1 from the
        // defaults and resonance 0.90 from the slider.
        Control<QPushButton>(dialog, "1")->click();
    });
    EXPECT_EQ(renderer.InterpolationOn, 1);
    EXPECT_FLOAT_EQ(renderer.Resonance, 0.90f);
}

/*
 * Opens the sound output through the path ForceWaveOut selects and, when that path cannot be
 * opened or is lost later, asks the user whether to try the other one. A yes flips ForceWaveOut,
 * so the choice lasts, and Close keeps following the same flag.
 */
#include "winplayer/engine/AudioOutput.h"

#include "platform/win/MessageBox.h"
#include "platform/win/SharedField.h"

namespace {

std::string Caption() {
    return std::string(PlayerTitle) + " - DeviceOpenError";
}

} // namespace

bool AudioOutput::OpenWaveOut() {
    return Ring.Open(Settings.WaveOutDevice, Settings.WaveOutBufferTime_ms, Settings.WaveOutNrOfSoundBuffers);
}

bool AudioOutput::OpenSelected() {
    return Settings.ForceWaveOut ? OpenWaveOut() : OpenDirectSound();
}

bool AudioOutput::OpenWithFallback(HWND owner) {
    AlsaOutput::KeepLibraryErrors(); // SDL may go through ALSA too
    // With Playing cleared, the new audio thread renders silence (unless a fade is still running)
    // until Play sets it again.
    StoreShared(Host.Playing, 0);
    return OpenSelected() || OfferOtherPath(owner);
}

bool AudioOutput::OfferOtherPath(HWND owner) {
    const char* question = Settings.ForceWaveOut ? "WaveOutAPI not avilable\nTry open DXSound?"
                                                 : "DXSound not avilable\nTry open WaveOutAPI?";
    if (MessageBox(owner, question, Caption(), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    // The flip stays in the settings, so later opens and Close use the accepted path.
    Settings.ForceWaveOut = !Settings.ForceWaveOut;
    if (OpenSelected()) return true;
    MessageBox(owner, "No sound output devices avilable\nProgram termination !!", Caption(),
               MB_OK | MB_ICONERROR);
    return false;
}

bool AudioOutput::RecoverLostOutput(HWND owner) {
    StoreShared(Host.Playing, 0);
    // Close runs before OfferOtherPath flips ForceWaveOut, so it closes the failed path and not
    // the other one.
    Close();
    return OfferOtherPath(owner);
}

void AudioOutput::Close() {
    if (Settings.ForceWaveOut)
        CloseWaveOut();
    else
        CloseDirectSound();
}

// tiv: starts the player's engine; with a tune file as argument it plays that tune until it ends
// or the program is interrupted.
#include "winplayer/engine/PlayerEngine.h"
#include "winplayer/engine/ProgramFolder.h"

#include "platform/win/SharedField.h"

#include <csignal>
#include <cstdio>
#include <ctime>

namespace {

// Waits one timer period for an interrupt or termination request; true when one came.
bool Interrupted(const sigset_t& signals) {
    const timespec period{0, 20'000'000};
    return sigtimedwait(&signals, nullptr, &period) > 0;
}

int Run(PlayerEngine& engine, HWND window, const char* tune) {
    if (!engine.Initialise(window)) return 2;
    if (!engine.OpenAudio()) return -1;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (tune != nullptr) {
        const int32_t result = engine.PrepareTune(tune, 1);
        if (result != PluginSuccess && result != PluginTagMissing) {
            std::fprintf(stderr, "tiv: cannot play %s (%d)\n", tune, result);
        } else {
            StoreShared(engine.Host.TuneLength,
                        engine.Settings.DefaultPlaytime * engine.CurrentTune.ReplayRate);
            engine.Play();
            bool finished = false;
            while (!finished && !Interrupted(signals)) {
                if (!engine.CheckOutput()) return -1;
                for (const PostedMessage& message : TakePostedMessages(window))
                    finished = finished || message.Message == WM_TUNE_FINISHED;
            }
        }
    }
    engine.Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    PlayerEngine engine(ProgramDataFile("tiv.ini"), ProgramFolder() + "plugins/");
    HWND window = CreateWindowHandle();
    const int status = Run(engine, window, argc > 1 ? argv[1] : nullptr);
    DestroyWindowHandle(window);
    return status;
}

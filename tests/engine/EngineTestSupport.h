// What the engine's tests share: a scratch folder, a plug-in folder made of links to built
// libraries, a recording message-box sink and an engine set up as the player starts it.
#pragma once

#include "fake/FakeStats.h"

#include "winplayer/engine/PlayerEngine.h"

#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "tiv-engine-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code error;
        fs::remove_all(Path, error);
    }
    fs::path operator/(const std::string& name) const { return Path / name; }
    fs::path Path;
};

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Links a built library into a folder under the given name.
inline void AddPlugin(const fs::path& folder, const char* library, const std::string& name) {
    fs::create_directories(folder);
    fs::create_symlink(library, folder / name);
}

// Records every message box and answers each with the next of the given answers (then IDOK).
class MessageBoxRecorder {
  public:
    struct Box {
        std::string Text;
        std::string Caption;
        UINT Type;
    };
    explicit MessageBoxRecorder(std::vector<int> answers = {}) : Answers(std::move(answers)) {
        Previous = SetMessageBoxHandler(
            [this](HWND, const std::string& text, const std::string& caption, UINT type) {
                Boxes.push_back({text, caption, type});
                if (Next < Answers.size()) return Answers[Next++];
                return IDOK;
            });
    }
    ~MessageBoxRecorder() { SetMessageBoxHandler(Previous); }
    std::vector<Box> Boxes;

  private:
    std::vector<int> Answers;
    size_t Next = 0;
    MessageBoxHandler Previous;
};

// An engine on a scratch folder: tiv.ini and plugins/ inside it.
class EngineSetup {
  public:
    explicit EngineSetup(const std::string& ini = "") {
        fs::create_directories(Folder / "plugins");
        if (!ini.empty()) WriteText(Folder / "tiv.ini", ini);
        Window = CreateWindowHandle();
    }
    ~EngineSetup() {
        Engine.reset();
        DestroyWindowHandle(Window);
    }
    void Plugin(const char* library, const std::string& name) {
        AddPlugin(Folder / "plugins", library, name);
    }
    PlayerEngine& Start() {
        Engine =
            std::make_unique<PlayerEngine>((Folder / "tiv.ini").string(), (Folder / "plugins/").string());
        EXPECT_TRUE(Engine->Initialise(Window));
        return *Engine;
    }
    // The test plug-in's counters, for the plug-in in the given row.
    FakeStats& Stats(int row = 0) {
        auto stats = reinterpret_cast<FakePluginStatsProc>(
            GetProcAddress(Engine->Plugins().Info(row).ModuleHandle, "FakePluginStats"));
        return *stats();
    }

    ScratchFolder Folder;
    HWND Window = nullptr;
    std::unique_ptr<PlayerEngine> Engine;
};

// Waits until the condition holds; false when it did not within the limit.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// 16-bit stereo PCM from its first non-silent frame on.
inline std::string FromFirstSound(const std::string& pcm) {
    size_t frame = 0;
    while (frame + 4 <= pcm.size() && pcm.compare(frame, 4, std::string(4, '\0')) == 0) frame += 4;
    return pcm.substr(frame);
}

// Settings text that selects the streaming path on SDL's driver of the given name.
inline std::string StreamingIni(const char* driver, int bufferBytes = 35280) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    return "[Options]\nForceWaveOut=false\n[Parameter]\nDXReplayBufferlen=" + std::to_string(bufferBytes) +
           "\n";
}

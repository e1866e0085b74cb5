/*
 * Produces each output block and keeps the audio and interface threads in step through shared byte
 * flags. Render fills a block from the current plug-in, or zeroes it and sets OutputIdle.
 * StopAndWaitForSilence clears Playing and polls OutputIdle. EndAudioThread waits on a thread's
 * running flag before joining it.
 */
#include "winplayer/engine/BlockRenderer.h"

#include "winplayer/engine/PluginHost.h"

#include "platform/win/SharedField.h"

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <thread>

bool WaitForFlag(const uint8_t& flag, uint8_t value, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 200 µs, so a 10 s limit allows about 50 000 checks.
    while (LoadShared(flag) != value) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void EndAudioThread(std::thread& worker, const uint8_t& running) {
    // Detaching when the flag stays set lets Close return instead of hanging in join.
    if (WaitForFlag(running, 0, std::chrono::seconds(10)))
        worker.join();
    else
        worker.detach();
}

void NameAudioThread() {
    pthread_setname_np(pthread_self(), "tiv-audio");
}

bool BlockRenderer::Audible() const {
    return LoadShared(Host.Playing) == 1 || LoadShared(Host.FadeLevel) > 0.0f;
}

void BlockRenderer::Render(int16_t* block, uint32_t bytes) {
    if (Audible()) {
        // Busy is announced before Playing is looked at again; the interface thread clears
        // Playing before it looks at OutputIdle. One of the two sees the other's store.
        StoreShared(State.OutputIdle, 0);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const int32_t row = LoadShared(State.CurrentPlugin);
        // A row outside the table, or an empty slot, gives silence rather than a call.
        const PluginFillSoundBufferProc fill =
            row >= 0 && row < PluginHost::MaxPlugins ? Table[row].FillSoundBuffer : nullptr;
        if (Audible() && fill != nullptr) {
            for (uint32_t done = 0; done < bytes;) {
                // done counts bytes and block counts 16-bit samples, hence done / 2. Were the
                // limit 4096, a 10000-byte block would go out as 4096, 4096 and 2048 bytes.
                const uint32_t part = std::min(bytes - done, MaxSoundBufferBytes);
                fill(block + done / 2, part);
                done += part;
            }
            // A failed write ends recording here and raises RecordingCut, so the interface thread
            // ends it and reports it; the block itself still plays.
            if (LoadShared(State.Recording) == 1 && !Recorder.Write(block, bytes)) {
                StoreShared(State.Recording, 0);
                StoreShared(RecordingCut, 1);
            }
            return;
        }
    }
    std::memset(block, 0, bytes);
    StoreShared(State.OutputIdle, 1);
}

void BlockRenderer::ReportIdle() {
    StoreShared(State.OutputIdle, 1);
}

bool BlockRenderer::StopAndWaitForSilence(std::chrono::milliseconds limit) {
    StoreShared(Host.Playing, 0);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return WaitForFlag(State.OutputIdle, 1, limit);
}

bool BlockRenderer::TakeRecordingCut() {
    if (LoadShared(RecordingCut) == 0) return false;
    // Clearing the flag makes each cut be reported only once.
    StoreShared(RecordingCut, 0);
    return true;
}

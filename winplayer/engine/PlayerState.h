// What the player's interface and audio threads share besides the host record.
#pragma once

#include <cstdint>

// Every field is read and written through LoadShared/StoreShared (platform/win/SharedField.h).
struct PlayerState {
    int32_t CurrentPlugin = 0; // row of the plug-in tables the audio thread renders through
    uint8_t Recording = 0;     // 1: rendered blocks go to the WAV recorder
    uint8_t Paused = 0;
    uint8_t OutputIdle = 1; // 1: the last block was silence written by the player itself
};

// The shared audio format: 44100 Hz, 16-bit signed, stereo interleaved.
namespace audio_format {
constexpr uint32_t FramesPerSecond = 44100;
constexpr uint32_t Channels = 2;
constexpr uint32_t BytesPerFrame = 4;
constexpr uint32_t BytesPerSecond = FramesPerSecond * BytesPerFrame;
} // namespace audio_format

// The window title: the first part of every message-box caption.
constexpr const char* PlayerTitle = "TIV";

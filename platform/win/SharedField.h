// Fields that two threads touch without a lock.
//
// The player has two threads that matter here: the interface thread (windows, dialogs, timers,
// tune loading) and the audio thread (the plug-in's fill call, the renderer, the machine's
// routine runs). The rules:
//  - A field that one thread writes while the other reads or writes it (the host record's flags
//    and levels, the sound and timer registers a develop window shows, the renderer settings a
//    dialog sets) is written only through StoreShared or AddShared, and read through LoadShared.
//    Only a thread that is the field's one writer may read it plainly. The records keep their
//    layout; std::atomic_ref makes each access whole and keeps the compiler from hoisting it out
//    of a wait loop. A store releases what the thread wrote before it; a load acquires it.
//  - A hot loop takes such a field once per buffer or run of frames, not per sample.
//  - Runs of the processor core (the contexts, the core's own state) hold EmuMachine::MachineLock.
//  - Loading a tune rewrites RAM, registers and the renderer's state wholesale. It happens only
//    while the audio side is silent: the interface thread clears Playing, waits (bounded) until
//    the audio thread reports silence, then inits, then sets Playing again. That order makes the
//    plain writes of the init safe; the plug-in frame asserts it.
//  - Every wait for the other thread has a time limit.
#pragma once

#include <atomic>
#include <type_traits>

template <class T>
T LoadShared(const T& field) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}

template <class T, class U>
void StoreShared(T& field, U value) {
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_release);
}

// Adds to an integer field and returns the value before.
template <class T, class U>
T AddShared(T& field, U amount) {
    static_assert(std::is_integral_v<T>);
    return std::atomic_ref<T>(field).fetch_add(static_cast<T>(amount), std::memory_order_acq_rel);
}

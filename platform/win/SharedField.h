// Fields that two threads touch without a lock.
//
// The player has two threads that matter here: the interface thread (windows, dialogs, timers,
// tune loading) and the audio thread (the plug-in's fill call, the renderer, the machine's
// routine runs). The rules:
//  - A field of a shared record (the host record, a renderer's or the machine's state that a
//    dialog shows or sets) that both threads touch is read and written only through LoadShared,
//    StoreShared and AddShared. The records keep their layout; std::atomic_ref makes each access
//    whole and keeps the compiler from hoisting it out of a wait loop. A store releases what the
//    thread wrote before it; a load acquires it.
//  - Whatever else both threads touch (RAM, contexts, the register files during a run) is held
//    under EmuMachine::MachineLock.
//  - Loading a tune rewrites RAM, registers and the renderer's state wholesale. It happens only
//    while the audio side is silent: the interface thread clears Playing, waits (bounded) until
//    the audio thread reports silence, then inits, then sets Playing again.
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

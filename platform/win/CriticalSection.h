// A critical section: a plain mutual-exclusion lock that a thread waits for without a time
// limit. It meets the standard Lockable requirements, so std::lock_guard and friends work.
#pragma once

#include <mutex>

class CriticalSection {
  public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() { Mutex.lock(); }
    bool try_lock() { return Mutex.try_lock(); }
    void unlock() { Mutex.unlock(); }

  private:
    std::mutex Mutex;
};

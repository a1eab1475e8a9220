#pragma once

#include <mutex>

// A mutex and a scoped lock that Clang's thread-safety analysis understands, so that a Clang build
// with -Wthread-safety rejects a read or write of shared state without its lock. Other compilers
// see plain std::mutex behaviour; the annotations vanish.
//
// Mutex is Lockable, so std::lock_guard, std::unique_lock and std::scoped_lock still compile with
// it; only MutexLock tells the analysis that the lock is held for the rest of the scope.

#if defined(__clang__)
#define TASTORA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TASTORA_THREAD_ANNOTATION(x)
#endif

#define TASTORA_CAPABILITY(name) TASTORA_THREAD_ANNOTATION(capability(name))
#define TASTORA_SCOPED_CAPABILITY TASTORA_THREAD_ANNOTATION(scoped_lockable)
#define TASTORA_GUARDED_BY(x) TASTORA_THREAD_ANNOTATION(guarded_by(x))
#define TASTORA_ACQUIRED_BEFORE(...) TASTORA_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define TASTORA_REQUIRES(...) TASTORA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TASTORA_EXCLUDES(...) TASTORA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define TASTORA_ACQUIRE(...) TASTORA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TASTORA_RELEASE(...) TASTORA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TASTORA_TRY_ACQUIRE(...) TASTORA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define TASTORA_RETURN_CAPABILITY(x) TASTORA_THREAD_ANNOTATION(lock_returned(x))

namespace tastora {

class TASTORA_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Lower-case names make the type Lockable for the standard lock helpers.
  void lock() TASTORA_ACQUIRE() { mutex_.lock(); }
  void unlock() TASTORA_RELEASE() { mutex_.unlock(); }
  bool try_lock() TASTORA_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

// Holds a Mutex from construction to the end of the scope.
class TASTORA_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TASTORA_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() TASTORA_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace tastora

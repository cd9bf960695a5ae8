#include "host/locks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

void AbortOnBreach(const char* breach) {
  std::fputs(breach, stderr);
  std::fputs("\n", stderr);
  std::abort();
}

std::atomic<LockRuleHandler> gHandler{AbortOnBreach};

#if defined(SMT_LOCK_CHECKS)

// The locks the calling thread holds, in the order it took them, each with
// its recursion count. Twelve is far above the deepest nesting the plug-in
// has (input, output, queue and the display and skin locks).
constexpr uint32_t kMaxHeld = 12;
struct HeldLock {
  const RankedLock* lock;
  uint32_t depth;
};
thread_local HeldLock tHeld[kMaxHeld];
thread_local uint32_t tHeldCount = 0;

void Report(const char* format, const char* a, const char* b) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  gHandler.load()(text);
}

HeldLock* FindHeld(const RankedLock* lock) {
  for (uint32_t i = 0; i < tHeldCount; ++i) {
    if (tHeld[i].lock == lock) return &tHeld[i];
  }
  return nullptr;
}

// Before waiting for `lock`: taking it again is fine; taking it while a lock
// of the same or a higher rank is held breaks the order.
void CheckOrder(const RankedLock& lock) {
  if (FindHeld(&lock) != nullptr) return;
  for (uint32_t i = 0; i < tHeldCount; ++i) {
    if (tHeld[i].lock->rank >= lock.rank) {
      Report("lock order: %s taken while %s is held", lock.name, tHeld[i].lock->name);
      return;
    }
  }
}

void NoteTaken(const RankedLock& lock) {
  if (HeldLock* h = FindHeld(&lock)) {
    ++h->depth;
    return;
  }
  if (tHeldCount < kMaxHeld) tHeld[tHeldCount++] = HeldLock{&lock, 1};
}

void NoteReleased(const RankedLock& lock) {
  for (uint32_t i = tHeldCount; i-- > 0;) {
    if (tHeld[i].lock != &lock) continue;
    if (--tHeld[i].depth == 0) {
      for (uint32_t k = i + 1; k < tHeldCount; ++k) tHeld[k - 1] = tHeld[k];
      --tHeldCount;
    }
    return;
  }
}

#endif

}  // namespace

void RankedLock::lock() {
#if defined(SMT_LOCK_CHECKS)
  CheckOrder(*this);
#endif
  mutex.lock();
#if defined(SMT_LOCK_CHECKS)
  NoteTaken(*this);
#endif
}

bool RankedLock::try_lock() {
  if (!mutex.try_lock()) return false;
#if defined(SMT_LOCK_CHECKS)
  NoteTaken(*this);
#endif
  return true;
}

void RankedLock::unlock() {
#if defined(SMT_LOCK_CHECKS)
  NoteReleased(*this);
#endif
  mutex.unlock();
}

#if defined(SMT_LOCK_CHECKS)

void ExpectHeld(const RankedLock& lock) {
  if (FindHeld(&lock) == nullptr) Report("lock not held: %s%s", lock.name, " (a ...Locked function)");
}

void ExpectHeld(LockRank rank) {
  const uint8_t r = static_cast<uint8_t>(rank);
  for (uint32_t i = 0; i < tHeldCount; ++i) {
    if (tHeld[i].lock->rank == r) return;
  }
  char name[8];
  std::snprintf(name, sizeof name, "%u", static_cast<unsigned>(r));
  Report("lock not held: rank %s%s", name, " (a ...Locked function)");
}

uint32_t HeldLockCount() { return tHeldCount; }

#else

uint32_t HeldLockCount() { return 0; }

#endif

LockRuleHandler SetLockRuleHandler(LockRuleHandler handler) {
  return gHandler.exchange(handler != nullptr ? handler : AbortOnBreach);
}

// The plug-in's locks, in one table: each lock, its rank, what it guards and
// which threads take it. A thread takes locks only in rising rank (a lock it
// holds already may be taken again: they are recursive), and a function that
// ends in `Locked` starts with ExpectHeld for the lock it needs.
//
//   rank  lock     guards                                       taken by
//   10    input    the recording inputs (rings, bookkeeping,    window thread, input thread,
//                  armed marks, the take), punch transitions    position thread (punch)
//   20    output   output ports and devices, routing, held      window thread, position thread,
//                  notes, pending track changes, the nudge      input thread (echo), audio thread
//   30    queue    the host port queues and their fill          audio thread, position thread,
//                                                               window thread
//   40    display  what the windows draw from worker threads    window thread, redraw worker
//   50-52 skin     the skin's blit, the multitrack window's DC  window thread, redraw worker
//                  and its image (ui/win32/skin.h), in that order
//
// So: input before output before queue; output before display and skin;
// display before skin; never the reverse.
//
// In builds with SMT_LOCK_CHECKS (the native test builds) every lock and
// ExpectHeld check the rules on the calling thread and report a breach to the
// lock-rule handler; elsewhere the checks compile to nothing and RankedLock is
// a recursive mutex.
#pragma once

#include <cstdint>
#include <mutex>

enum class LockRank : uint8_t {
  kInput = 10,
  kOutput = 20,
  kQueue = 30,
  kDisplay = 40,
  kSkin = 50,  // skin lock k has rank kSkin + k
};

inline constexpr uint32_t kSkinSetCount = 3;

struct RankedLock {
  explicit RankedLock(LockRank r, const char* lockName) : rank(static_cast<uint8_t>(r)), name(lockName) {}
  RankedLock(uint8_t r, const char* lockName) : rank(r), name(lockName) {}
  RankedLock(const RankedLock&) = delete;
  RankedLock& operator=(const RankedLock&) = delete;

  // Lockable, so std::lock_guard and std::unique_lock take it. try_lock does
  // not wait, so it is exempt from the order check.
  void lock();
  bool try_lock();
  void unlock();

  std::recursive_mutex mutex;
  const uint8_t rank;
  const char* const name;
};

using LockGuard = std::lock_guard<RankedLock>;

struct PluginLocks {
  RankedLock input{LockRank::kInput, "input"};
  RankedLock output{LockRank::kOutput, "output"};
  RankedLock queue{LockRank::kQueue, "queue"};
  RankedLock display{LockRank::kDisplay, "display"};
  RankedLock skin[kSkinSetCount] = {
      {static_cast<uint8_t>(static_cast<uint8_t>(LockRank::kSkin) + 0), "skin blit"},
      {static_cast<uint8_t>(static_cast<uint8_t>(LockRank::kSkin) + 1), "skin multitrack DC"},
      {static_cast<uint8_t>(static_cast<uint8_t>(LockRank::kSkin) + 2), "skin multitrack image"},
  };
};

// The first line of a `...Locked` function: the calling thread holds `lock`
// (or, for functions handed only the guarded data, some lock of `rank`).
#if defined(SMT_LOCK_CHECKS)
void ExpectHeld(const RankedLock& lock);
void ExpectHeld(LockRank rank);
#else
inline void ExpectHeld(const RankedLock&) {}
inline void ExpectHeld(LockRank) {}
#endif

// What a breach is reported to: a text naming the rule and the locks. The
// default handler writes it to stderr and aborts (test builds only); tests
// put their own in to see a breach without ending the process. Returns the
// handler it replaced. Any thread.
using LockRuleHandler = void (*)(const char* breach);
LockRuleHandler SetLockRuleHandler(LockRuleHandler handler);

// The number of locks the calling thread holds (check builds; 0 elsewhere).
uint32_t HeldLockCount();

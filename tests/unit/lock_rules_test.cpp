// The lock rules as the test builds check them: rank order per thread, and
// the lock a ...Locked function needs.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/playback.h"
#include "engine/ports.h"
#include "host/locks.h"
#include "host/plugin.h"

namespace {

std::vector<std::string> gBreaches;

struct RecordBreaches {
  LockRuleHandler previous;
  RecordBreaches() : previous(SetLockRuleHandler([](const char* b) { gBreaches.emplace_back(b); })) {
    gBreaches.clear();
  }
  ~RecordBreaches() { SetLockRuleHandler(previous); }
};

#if defined(SMT_LOCK_CHECKS)

TEST(LockRules, LocksTakenInRankOrderPass) {
  RecordBreaches r;
  PluginLocks locks;
  {
    LockGuard input(locks.input);
    LockGuard output(locks.output);
    LockGuard queue(locks.queue);
    LockGuard output2(locks.output);  // taken again while queue is held: recursion, no wait
    EXPECT_EQ(HeldLockCount(), 3u);
  }
  {
    LockGuard output(locks.output);
    LockGuard display(locks.display);
    LockGuard skin0(locks.skin[0]);
    LockGuard skin2(locks.skin[2]);
  }
  EXPECT_EQ(HeldLockCount(), 0u);
  EXPECT_TRUE(gBreaches.empty());
}

TEST(LockRules, ALockTakenOutOfOrderIsReported) {
  struct Case {
    const char* name;
    RankedLock PluginLocks::*first;
    RankedLock PluginLocks::*second;
    const char* breach;
  };
  const Case cases[] = {
      {"queue then output", &PluginLocks::queue, &PluginLocks::output, "lock order: output taken while queue is held"},
      {"output then input", &PluginLocks::output, &PluginLocks::input, "lock order: input taken while output is held"},
      {"display then output", &PluginLocks::display, &PluginLocks::output,
       "lock order: output taken while display is held"},
  };
  for (const Case& c : cases) {
    RecordBreaches r;
    PluginLocks locks;
    {
      LockGuard a(locks.*c.first);
      LockGuard b(locks.*c.second);
    }
    EXPECT_EQ(gBreaches, std::vector<std::string>{c.breach}) << c.name;
    EXPECT_EQ(HeldLockCount(), 0u) << c.name;
  }
}

TEST(LockRules, EachThreadKeepsItsOwnOrder) {
  RecordBreaches r;
  PluginLocks locks;
  LockGuard queue(locks.queue);
  // Another thread holds nothing, so taking the output lock there breaks no
  // order (it waits for nothing this thread holds).
  std::thread other([&] {
    LockGuard output(locks.output);
    EXPECT_EQ(HeldLockCount(), 1u);
  });
  other.join();
  EXPECT_TRUE(gBreaches.empty());
}

TEST(LockRules, ALockedFunctionWithoutItsLockIsReported) {
  RecordBreaches r;
  auto p = std::make_unique<Plugin>();
  FlushBatchesLocked(*p);  // and the per-port SendLongLocked it calls
  ASSERT_FALSE(gBreaches.empty());
  for (const std::string& b : gBreaches) EXPECT_EQ(b, "lock not held: output (a ...Locked function)");
  gBreaches.clear();
  {
    LockGuard output(p->locks.output);
    FlushBatchesLocked(*p);
  }
  EXPECT_TRUE(gBreaches.empty());
  // A function handed only the guarded data checks the lock's rank.
  ExpectHeld(LockRank::kQueue);
  EXPECT_EQ(gBreaches, std::vector<std::string>{"lock not held: rank 30 (a ...Locked function)"});
  gBreaches.clear();
  {
    LockGuard queue(p->locks.queue);
    ExpectHeld(LockRank::kQueue);
  }
  EXPECT_TRUE(gBreaches.empty());
}

#else

TEST(LockRules, ChecksAreCompiledOut) {
  GTEST_SKIP() << "SMT_LOCK_CHECKS is off in this build";
}

#endif

}  // namespace

// The fill of the host queues allocates nothing. This file replaces the
// global allocation functions for the whole unit-test program with ones that
// count, but only while a test has armed the counter.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <new>

#include "engine_test_util.h"

namespace {

// The flag is process-wide, so while it is set an allocation on any thread counts, not just one
// made by the thread under test.
std::atomic<bool> g_armed{false};
std::atomic<uint64_t> g_allocations{0};

// Memory comes from malloc because a new expression in here would call back into this function. A
// size of 0 asks for 1 byte, since malloc(0) may return null and that would be thrown as
// bad_alloc.
void* CountedAllocate(std::size_t size) {
  if (g_armed.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* CountedAllocateAligned(std::size_t size, std::align_val_t align) {
  if (g_armed.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
#ifdef _WIN32
  void* p = _aligned_malloc(size == 0 ? 1 : size, a);
#else
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 100
  // bytes at alignment 64 become 128. Size 0 rounds to 0 and gets one whole alignment unit
  // instead.
  void* p = std::aligned_alloc(a, (size + a - 1) / a * a + (size == 0 ? a : 0));
#endif
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Counts the allocations made while it lives.
struct AllocationCounter {
  // Zeroes the count before arming. Counters must not overlap: an inner one would restart the
  // outer one's count and disarm it on leaving.
  AllocationCounter() {
    g_allocations = 0;
    g_armed = true;
  }
  ~AllocationCounter() { g_armed = false; }
  uint64_t Count() const { return g_allocations.load(); }
};

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The nothrow form must report failure as null, so the bad_alloc is caught here.
  try { return CountedAllocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try { return CountedAllocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return CountedAllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return CountedAllocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
namespace {
// Memory from _aligned_malloc must go back through _aligned_free, so the aligned deletes stay
// apart from the plain ones.
void FreeAligned(void* p) {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}
}  // namespace
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }

namespace {

TEST(RealTime, FillingTheQueuesOfADenseSessionAllocatesNothing) {
  EngineHarness h(1, 0);
  for (int port = 0; port < kHostPortCount; ++port) {
    h.Register(port, 65536);
    h.p.engine.outputs[port].outDevice = 100 + port;
  }
  h.p.engine.outputs[16].outDevice = 0;  // one Windows device track as well
  for (int t = 0; t < kTrackCount; ++t) {
    const int port = t == 127 ? 16 : t % kHostPortCount;
    h.p.store.settings.outputPort[t] = port;
    h.p.store.settings.channel[t] = t % 16;
    h.p.store.settings.velocityScale[t] = t % 128;
    for (uint32_t i = 0; i < 1000; ++i) {
      // Notes start 97 samples apart and last 40, shifted one sample per track. Track 0's last
      // starts at 50 + 999 x 97 = 96953, inside the 200 x 512 = 102400 samples played below.
      const uint32_t at = 50 + i * 97 + static_cast<uint32_t>(t);
      h.Add(t, at, 0x90, static_cast<uint8_t>(36 + i % 48), 100);
      h.Add(t, at + 40, 0x80, static_cast<uint8_t>(36 + i % 48), 64);
      if (i % 8 == 0) h.Add(t, at + 10, 0xB0, 1, static_cast<uint8_t>(i % 128));
    }
  }
  h.Open();
  h.p.store.settings.muteCount[3] = 1;
  h.p.store.settings.soloCount[5] = 0;
  h.Start(0);

  // Counted: every FxProcessBuffer call. Not counted: the position reports
  // in between, whose fake device records what it is sent.
  uint32_t written = 0;
  uint64_t allocations = 0;
  for (uint32_t buffer = 0; buffer < 200; ++buffer) {
    // Buffer 150 starts at 1000 instead of 76800, and buffer 151 at 77312, so the run also jumps
    // forward again.
    const uint32_t start = buffer == 150 ? 1000 : buffer * 512;  // one jump back
    {
      AllocationCounter counter;
      for (int port = 0; port < kHostPortCount; ++port) h.Fill(port, start, 512);
      allocations += counter.Count();
    }
    uint32_t first;
    std::memcpy(&first, h.queueBuffers[0].data(), 4);
    // A queue that begins with the terminator is empty, so this counts the fills that put
    // something in queue 0.
    written += first != kQueueTerminator;
    h.Position(start + 512);
  }
  {
    AllocationCounter counter;
    for (int port = 0; port < kHostPortCount; ++port) h.Fill(port, kControllerResetRequest);
    allocations += counter.Count();
  }
  EXPECT_EQ(allocations, 0u);
  {
    // The counter does see allocations.
    AllocationCounter counter;
    // The added one keeps the size above zero, as an empty vector would allocate nothing.
    std::vector<uint32_t> v(static_cast<size_t>(written) + 1);
    EXPECT_EQ(counter.Count(), 1u);
  }
  // Without this, a run that queued nothing would pass the zero-allocation check.
  EXPECT_GT(written, 0u);
}

}  // namespace

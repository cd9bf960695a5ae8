/*
 * Hands work to the worker threads through atomics, storing the flag or value before the signal so
 * that a woken thread finds it.
 */
#include "host/worker_posts.h"

#include <mutex>

void SignalWake(WakeEvent& e) {
  if (e.signaled.exchange(1, std::memory_order_acq_rel) != 0) return;  // already set
  // The waiter holds the mutex only while it tests the flag and enters its
  // wait, so this never waits long and cannot slip between the two.
  std::lock_guard<std::mutex> lock(e.mutex);
  e.cv.notify_one();
}

bool WaitWake(WakeEvent& e, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(e.mutex);
  // The flag is tested before sleeping, so an earlier signal returns at once. The exchange clears
  // it, so several signals before one wait give a single wake-up.
  return e.cv.wait_for(lock, timeout, [&] { return e.signaled.exchange(0, std::memory_order_acq_rel) != 0; });
}

void PostToRedrawWorker(WorkerThreads& t, uint32_t message, int32_t param) {
  switch (message) {
    case kMsgNowLine:
      // Stored before its pending flag, because the worker clears the flag first and then reads
      // the position.
      t.nowLinePosition.store(static_cast<uint32_t>(param));
      t.nowLinePending.store(true);
      break;
    case kMsgKeyLights:
      t.keyLightsParam.store(param);
      t.keyLightsPending.store(true);
      break;
    case kMsgLevelMeters:
      t.metersPending.store(true);
      break;
    case kMsgEndRedraw:
      t.redraw.end.store(true);
      break;
    default:
      return;
  }
  SignalWake(t.redraw.wake);
}

void WakeInputThread(WorkerThreads& t) { SignalWake(t.input.wake); }

void StartViewTimer(WorkerThreads& t) {
  t.viewTimerRunning.store(true);
  SignalWake(t.viewTimer.wake);
}

void StopViewTimer(WorkerThreads& t) { t.viewTimerRunning.store(false); }

void AddBlinkUser(WorkerThreads& t) {
  t.blinkUsers.fetch_add(1);
  SignalWake(t.blinkTimer.wake);
}

void RemoveBlinkUser(WorkerThreads& t) {
  int32_t n = t.blinkUsers.load();
  // A failed exchange reloads n, so the count stops at 0 even when two threads remove the last
  // user together.
  while (n > 0 && !t.blinkUsers.compare_exchange_weak(n, n - 1)) {
  }
}

#include "host/worker_threads.h"

#include "engine/recording.h"
#include "host/plugin.h"

void SignalWake(WakeEvent& e) {
  if (e.signaled.exchange(1, std::memory_order_acq_rel) != 0) return;  // already set
  // The waiter holds the mutex only while it tests the flag and enters its
  // wait, so this never waits long and cannot slip between the two.
  std::lock_guard<std::mutex> lock(e.mutex);
  e.cv.notify_one();
}

bool WaitWake(WakeEvent& e, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(e.mutex);
  return e.cv.wait_for(lock, timeout, [&] { return e.signaled.exchange(0, std::memory_order_acq_rel) != 0; });
}

namespace {

constexpr std::chrono::milliseconds kViewTimerPeriod{30};
constexpr std::chrono::milliseconds kBlinkPeriod{200};
// Idle waits are long but bounded, so a thread re-checks its flags now and
// then even if a signal were never sent.
constexpr std::chrono::milliseconds kIdleWait{500};

bool Ending(const Plugin& p, const WorkerThread& w) {
  (void)p;
  return w.end.load(std::memory_order_acquire);
}

void MarkFinished(WorkerThread& w) {
  std::lock_guard<std::mutex> lock(w.finishedMutex);
  w.finished.store(true, std::memory_order_release);
  w.finishedCv.notify_all();
}

// Redraw worker: takes the coalesced posts and hands them to the windows.
void RedrawLoop(Plugin& p) {
  WorkerThreads& t = p.threads;
  while (!Ending(p, t.redraw)) {
    WaitWake(t.redraw.wake, kIdleWait);
    if (Ending(p, t.redraw)) break;
    if (t.nowLinePending.exchange(false)) Draw(p, &WorkerDraws::moveNowLine, t.nowLinePosition.load());
    if (t.keyLightsPending.exchange(false)) Draw(p, &WorkerDraws::updateKeyLights, t.keyLightsParam.load());
    if (t.metersPending.exchange(false)) Draw(p, &WorkerDraws::updateLevelMeters);
  }
  MarkFinished(t.redraw);
}

// Input thread: drains every ring until all are empty, then sleeps until the
// callback signals again. A signal during the drain keeps the event set, so
// the next wait returns at once and the rings are checked again.
void InputLoop(Plugin& p) {
  WorkerThreads& t = p.threads;
  while (!Ending(p, t.input)) {
    WaitWake(t.input.wake, kIdleWait);
    if (Ending(p, t.input)) break;
    DrainInputs(p);
  }
  MarkFinished(t.input);
}

void ViewTimerLoop(Plugin& p) {
  WorkerThreads& t = p.threads;
  while (!Ending(p, t.viewTimer)) {
    if (!t.viewTimerRunning.load()) {
      WaitWake(t.viewTimer.wake, kIdleWait);
      continue;
    }
    WaitWake(t.viewTimer.wake, kViewTimerPeriod);
    if (Ending(p, t.viewTimer)) break;
    if (t.viewTimerRunning.load()) Draw(p, &WorkerDraws::viewTimerTick);
  }
  MarkFinished(t.viewTimer);
}

void BlinkLoop(Plugin& p) {
  WorkerThreads& t = p.threads;
  while (!Ending(p, t.blinkTimer)) {
    if (t.blinkUsers.load() <= 0) {
      WaitWake(t.blinkTimer.wake, kIdleWait);
      continue;
    }
    WaitWake(t.blinkTimer.wake, kBlinkPeriod);
    if (Ending(p, t.blinkTimer)) break;
    if (t.blinkUsers.load() > 0 && p.engine.playback.soloedTracks.load() > 0)
      Draw(p, &WorkerDraws::toggleSoloIndicator);
  }
  MarkFinished(t.blinkTimer);
}

void Launch(Plugin& p, WorkerThread& w, void (*loop)(Plugin&)) {
  w.end.store(false);
  w.finished.store(false);
  w.wake.signaled.store(0);
  try {
    w.thread = std::thread(loop, std::ref(p));
  } catch (...) {
    MarkFinished(w);  // no thread: nothing to wait for
  }
}

// Returns true when the thread ended within the bound (and was joined).
bool Stop(WorkerThread& w, std::chrono::milliseconds bound) {
  w.end.store(true, std::memory_order_release);
  SignalWake(w.wake);
  if (!w.thread.joinable()) return true;
  bool ended;
  {
    std::unique_lock<std::mutex> lock(w.finishedMutex);
    ended = w.finishedCv.wait_for(lock, bound, [&] { return w.finished.load(std::memory_order_acquire); });
  }
  if (ended) {
    w.thread.join();
    return true;
  }
  w.thread.detach();  // better a lost thread than a host that hangs on unload
  return false;
}

}  // namespace

WorkerThreads::~WorkerThreads() {
  for (WorkerThread* w : {&viewTimer, &blinkTimer, &input, &redraw})
    if (w->thread.joinable()) Stop(*w, std::chrono::milliseconds(500));
}

void StartWorkerThreads(Plugin& p) {
  WorkerThreads& t = p.threads;
  if (t.started) return;
  Launch(p, t.redraw, RedrawLoop);
  Launch(p, t.input, InputLoop);
  Launch(p, t.viewTimer, ViewTimerLoop);
  Launch(p, t.blinkTimer, BlinkLoop);
  t.started = true;
}

int StopWorkerThreads(Plugin& p, std::chrono::milliseconds bound) {
  WorkerThreads& t = p.threads;
  if (!t.started) return 0;
  int lost = 0;
  lost += !Stop(t.viewTimer, bound);
  lost += !Stop(t.blinkTimer, bound);
  lost += !Stop(t.input, bound);
  lost += !Stop(t.redraw, bound);
  t.started = false;
  return lost;
}

void PostToRedrawWorker(Plugin& p, uint32_t message, int32_t param) {
  WorkerThreads& t = p.threads;
  switch (message) {
    case kMsgNowLine:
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

void WakeInputThread(Plugin& p) { SignalWake(p.threads.input.wake); }

void StartViewTimer(Plugin& p) {
  p.threads.viewTimerRunning.store(true);
  SignalWake(p.threads.viewTimer.wake);
}

void StopViewTimer(Plugin& p) { p.threads.viewTimerRunning.store(false); }

void AddBlinkUser(Plugin& p) {
  p.threads.blinkUsers.fetch_add(1);
  SignalWake(p.threads.blinkTimer.wake);
}

void RemoveBlinkUser(Plugin& p) {
  int32_t n = p.threads.blinkUsers.load();
  while (n > 0 && !p.threads.blinkUsers.compare_exchange_weak(n, n - 1)) {
  }
}

#include "host/worker_threads.h"

#include "engine/recording.h"
#include "host/plugin.h"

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

// The same calls on the whole plug-in: its worker threads' state.
void PostToRedrawWorker(Plugin& p, uint32_t message, int32_t param) { PostToRedrawWorker(p.threads, message, param); }
void WakeInputThread(Plugin& p) { WakeInputThread(p.threads); }
void StartViewTimer(Plugin& p) { StartViewTimer(p.threads); }
void StopViewTimer(Plugin& p) { StopViewTimer(p.threads); }
void AddBlinkUser(Plugin& p) { AddBlinkUser(p.threads); }
void RemoveBlinkUser(Plugin& p) { RemoveBlinkUser(p.threads); }

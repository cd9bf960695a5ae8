// The plug-in's four worker threads and the wake primitive they sleep on.
//
// Every thread sleeps on an auto-reset WakeEvent: a signal that arrives while
// the thread is busy is kept and ends its next wait at once, so no wake-up is
// lost. Teardown signals each thread and waits for it with a bound.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct Plugin;

// An auto-reset event. Signal is O(1) and never blocks for longer than the
// waiter needs to enter its wait; a signal stays set until one wait takes it.
struct WakeEvent {
  std::atomic<uint32_t> signaled{0};
  std::mutex mutex;
  std::condition_variable cv;
};

// Any thread.
void SignalWake(WakeEvent& e);
// The waiting thread. Returns true when it was signaled, false on timeout.
bool WaitWake(WakeEvent& e, std::chrono::milliseconds timeout);

// Redraw worker messages, posted (coalesced) by the position thread.
inline constexpr uint32_t kMsgViewTimerTick = 1024;
inline constexpr uint32_t kMsgNowLine = 1025;
inline constexpr uint32_t kMsgKeyLights = 1026;
inline constexpr uint32_t kMsgLevelMeters = 1027;
inline constexpr uint32_t kMsgEndRedraw = 1124;

struct WorkerThread {
  std::thread thread;
  WakeEvent wake;
  std::atomic<bool> end{false};
  std::atomic<bool> finished{false};
  std::mutex finishedMutex;
  std::condition_variable finishedCv;
};

struct WorkerThreads {
  WorkerThread redraw;
  WorkerThread input;
  WorkerThread viewTimer;
  WorkerThread blinkTimer;

  // Redraw worker mailbox: one slot per message kind, so repeated posts of
  // the same kind collapse into one and the worker's backlog stays bounded.
  std::atomic<uint32_t> nowLinePosition{0};
  std::atomic<bool> nowLinePending{false};
  std::atomic<int32_t> keyLightsParam{0};
  std::atomic<bool> keyLightsPending{false};
  std::atomic<bool> metersPending{false};

  std::atomic<bool> viewTimerRunning{false};
  std::atomic<int32_t> blinkUsers{0};
  bool started = false;

  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  // A plug-in state dropped without teardown (a host that unloads without
  // command 1, or process exit) must not end the process: threads still
  // attached are told to end and let go.
  ~WorkerThreads();
};

// Host window thread, start-up: creates the four threads; only the redraw
// worker does work until it is asked to.
void StartWorkerThreads(Plugin& p);
// Host window thread, teardown: ends the threads in the order view timer,
// blink timer, input thread, redraw worker, waiting at most `bound` for each.
// Returns the number of threads that did not end in time (left detached).
int StopWorkerThreads(Plugin& p, std::chrono::milliseconds bound);

// Any thread, no lock: posts a message to the redraw worker (1025 with the
// position, 1026 with a note or -2, 1027).
void PostToRedrawWorker(Plugin& p, uint32_t message, int32_t param);
// Driver thread (input callback), no lock: wakes the input thread.
void WakeInputThread(Plugin& p);
// Window thread: step mode starts and stops the 30 ms view timer.
void StartViewTimer(Plugin& p);
void StopViewTimer(Plugin& p);
// Window or position thread: the solo indicator's users of the 200 ms blink.
void AddBlinkUser(Plugin& p);
void RemoveBlinkUser(Plugin& p);

// The state of the plug-in's four worker threads and the wake primitive they
// sleep on (see worker_threads.h for the functions). Part of the plug-in state.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// An auto-reset event. Signal is O(1) and never blocks for longer than the
// waiter needs to enter its wait; a signal stays set until one wait takes it.
struct WakeEvent {
  std::atomic<uint32_t> signaled{0};
  std::mutex mutex;
  std::condition_variable cv;
};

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

// What any thread hands the worker threads, on their shared state alone
// (worker_state.h): the wake primitive they sleep on, the posts to the
// redraw worker, the input thread's wake, the view timer's switch and the
// blink timer's users. The engine calls these without the plug-in's whole
// state; the threads themselves, and the same calls on a Plugin&, are in
// worker_threads.h.
//
// Every thread sleeps on an auto-reset WakeEvent: a signal that arrives while
// the thread is busy is kept and ends its next wait at once, so no wake-up is
// lost.
#pragma once

#include <chrono>
#include <cstdint>

#include "host/worker_state.h"

// Any thread.
void SignalWake(WakeEvent& e);
// The waiting thread. Returns true when it was signaled, false on timeout.
bool WaitWake(WakeEvent& e, std::chrono::milliseconds timeout);

// Any thread, no lock: posts a message to the redraw worker (1025 with the
// position, 1026 with a note or -2, 1027).
void PostToRedrawWorker(WorkerThreads& t, uint32_t message, int32_t param);
// Driver thread (input callback), no lock: wakes the input thread.
void WakeInputThread(WorkerThreads& t);
// Window thread: step mode starts and stops the 30 ms view timer.
void StartViewTimer(WorkerThreads& t);
void StopViewTimer(WorkerThreads& t);
// Window or position thread: the solo indicator's users of the 200 ms blink.
void AddBlinkUser(WorkerThreads& t);
void RemoveBlinkUser(WorkerThreads& t);

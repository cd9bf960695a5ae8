// The plug-in's four worker threads. The wake primitive they sleep on and
// the posts any thread makes to them are in worker_posts.h (included here),
// on the threads' state alone; the calls below that take the whole plug-in
// hand that state over. Teardown signals each thread and waits for it with
// a bound.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "host/worker_posts.h"
#include "host/worker_state.h"

struct Plugin;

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

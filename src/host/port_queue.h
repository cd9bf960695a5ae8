// Host port queues: per host virtual port, a host-owned buffer of 8-byte
// messages ended by a message whose sample is 0xFFFFFFFF. FxProcessBuffer
// fills them; messages queued between fills (start-of-play patches, silencing,
// controller resets) carry sample 0 and go out first at the next fill.
//
// A queue never wraps over data the host has not read: it holds the whole
// messages that fit with room for the 4-byte terminator, and drops (and
// counts) what does not fit.
//
// Every function here needs the queue lock (hence `Locked`), except
// registration, which runs on the host's window thread before playback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/fx_record.h"

struct QueueMessage {
  uint32_t sample;
  uint8_t status;  // with the channel in the low nibble
  uint8_t data1;
  uint8_t data2;
  uint8_t zero;
};
static_assert(sizeof(QueueMessage) == 8);
static_assert(offsetof(QueueMessage, status) == 4);
static_assert(offsetof(QueueMessage, data1) == 5);
static_assert(offsetof(QueueMessage, data2) == 6);

inline constexpr uint32_t kQueueTerminator = 0xFFFFFFFFu;
inline constexpr uint32_t kMinQueueBytes = 16;

struct PortQueue {
  uint8_t* buffer = nullptr;   // host-owned; null while not registered
  uint32_t sizeBytes = 0;      // registered size of this queue
  uint32_t capacity = 0;       // whole messages that fit before the terminator
  uint32_t writeBytes = 0;     // write position in bytes from the buffer start
  uint32_t dropped = 0;        // messages that did not fit since registration
};

struct PortQueues {
  PortQueue queue[kHostPortCount];
};

inline bool IsRegistered(const PortQueue& q) { return q.buffer != nullptr; }

// Host command 404. An index outside 0-15 or a size below 16 bytes is not
// registered. Re-registering a queue resets its write position.
void RegisterPortQueue(PortQueues& queues, uint32_t index, uint8_t* buffer, uint32_t sizeBytes);

// Appends one message at the write position; returns false (and counts a
// drop) when the queue is full or not registered.
bool QueueWriteLocked(PortQueue& q, uint32_t sample, uint8_t status, uint8_t data1, uint8_t data2);

// Writes the terminator at the write position, leaving the position there:
// used after messages queued between fills.
void QueueTerminateLocked(PortQueue& q);

// Ends a fill: terminator at the write position, the messages from the start
// stably sorted by sample, write position back to 0. Allocation-free.
void QueueFinishFillLocked(PortQueue& q);

// Number of messages currently before the write position.
inline uint32_t QueuedMessageCount(const PortQueue& q) { return q.writeBytes / sizeof(QueueMessage); }

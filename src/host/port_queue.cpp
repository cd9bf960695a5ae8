#include "host/port_queue.h"

#include <cstring>

#include "host/locks.h"

namespace {

QueueMessage ReadMessage(const uint8_t* at) {
  QueueMessage m;
  std::memcpy(&m, at, sizeof m);
  return m;
}

void WriteMessage(uint8_t* at, const QueueMessage& m) { std::memcpy(at, &m, sizeof m); }

}  // namespace

void RegisterPortQueue(PortQueues& queues, uint32_t index, uint8_t* buffer, uint32_t sizeBytes) {
  if (index >= static_cast<uint32_t>(kHostPortCount)) return;
  if (buffer == nullptr || sizeBytes < kMinQueueBytes) return;
  PortQueue& q = queues.queue[index];
  q.buffer = buffer;
  q.sizeBytes = sizeBytes;
  // n messages need 8n bytes plus 4 for the terminator's sample.
  q.capacity = (sizeBytes - static_cast<uint32_t>(sizeof(uint32_t))) / static_cast<uint32_t>(sizeof(QueueMessage));
  q.writeBytes = 0;
  q.dropped = 0;
}

bool QueueWriteLocked(PortQueue& q, uint32_t sample, uint8_t status, uint8_t data1, uint8_t data2) {
  ExpectHeld(LockRank::kQueue);
  if (!IsRegistered(q) || QueuedMessageCount(q) >= q.capacity) {
    ++q.dropped;
    return false;
  }
  WriteMessage(q.buffer + q.writeBytes, QueueMessage{sample, status, data1, data2, 0});
  q.writeBytes += sizeof(QueueMessage);
  return true;
}

void QueueTerminateLocked(PortQueue& q) {
  ExpectHeld(LockRank::kQueue);
  if (!IsRegistered(q)) return;
  const uint32_t end = kQueueTerminator;
  std::memcpy(q.buffer + q.writeBytes, &end, sizeof end);
}

void QueueFinishFillLocked(PortQueue& q) {
  ExpectHeld(LockRank::kQueue);
  if (!IsRegistered(q)) return;
  QueueTerminateLocked(q);
  // Stable insertion sort by sample. Each track's messages arrive in order and
  // the pre-queued ones carry sample 0, so the run is nearly sorted and short
  // (one buffer's worth of events).
  const uint32_t n = QueuedMessageCount(q);
  uint8_t* base = q.buffer;
  for (uint32_t i = 1; i < n; ++i) {
    const QueueMessage m = ReadMessage(base + i * sizeof(QueueMessage));
    uint32_t j = i;
    while (j > 0 && ReadMessage(base + (j - 1) * sizeof(QueueMessage)).sample > m.sample) {
      std::memcpy(base + j * sizeof(QueueMessage), base + (j - 1) * sizeof(QueueMessage), sizeof(QueueMessage));
      --j;
    }
    if (j != i) WriteMessage(base + j * sizeof(QueueMessage), m);
  }
  q.writeBytes = 0;
}

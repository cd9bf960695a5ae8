#include "host/port_queue.h"

#include <bit>
#include <cstring>

#include "host/locks.h"

namespace {

void WriteMessage(uint8_t* at, const QueueMessage& m) { std::memcpy(at, &m, sizeof m); }

// Message `i` as one word, the sample in its low half (the queue's layout
// on a little-endian machine, as the host's and the native builds are).
static_assert(std::endian::native == std::endian::little);
uint64_t ReadWord(const uint8_t* base, uint32_t i) {
  uint64_t w;
  std::memcpy(&w, base + static_cast<size_t>(i) * sizeof(QueueMessage), sizeof w);
  return w;
}
void WriteWord(uint8_t* base, uint32_t i, uint64_t w) {
  std::memcpy(base + static_cast<size_t>(i) * sizeof(QueueMessage), &w, sizeof w);
}
uint32_t SampleOf(uint64_t w) { return static_cast<uint32_t>(w); }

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
  // A stable merge by sample. The messages arrive as ascending runs (those
  // queued between fills at sample 0, then each track's in order), so each
  // run in turn is merged into the sorted part before it, from the back,
  // through a copy of the run on the stack (a long run in pieces): a
  // message of the sorted part moves at most once per run, and a run that
  // continues the sorted part costs one comparison a message. The merge
  // step picks without a branch (which one goes is unpredictable when the
  // tracks interleave). Allocation-free.
  const uint32_t n = QueuedMessageCount(q);
  uint8_t* base = q.buffer;
  constexpr uint32_t kPiece = 64;
  uint64_t piece[kPiece];
  uint32_t sorted = n > 0 ? 1 : 0;
  while (sorted < n) {
    uint32_t last = SampleOf(ReadWord(base, sorted - 1));
    uint64_t m = ReadWord(base, sorted);
    if (SampleOf(m) >= last) {
      ++sorted;
      continue;
    }
    uint32_t count = 0;
    do {
      piece[count++] = m;
      last = SampleOf(m);
      if (sorted + count == n) break;
      m = ReadWord(base, sorted + count);
    } while (count < kPiece && SampleOf(m) >= last);
    // The sorted part's [0, sorted) and the piece's [0, count) into
    // [0, sorted + count), from the back; on equal samples the piece's
    // message (the later one) goes behind.
    uint32_t from = sorted;
    uint32_t to = sorted + count;
    uint32_t k = count;
    while (k > 0 && from > 0) {
      const uint64_t before = ReadWord(base, from - 1);
      const uint64_t mine = piece[k - 1];
      const bool takeBefore = SampleOf(before) > SampleOf(mine);
      WriteWord(base, --to, takeBefore ? before : mine);
      from -= takeBefore ? 1u : 0u;
      k -= takeBefore ? 0u : 1u;
    }
    while (k > 0) WriteWord(base, --to, piece[--k]);
    sorted += count;
  }
  q.writeBytes = 0;
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/host_services.h"
#include "host/port_queue.h"
#include "test_plugin.h"

namespace {

TEST(Entry, InitNamesThePluginAndAcceptsCurrentHost) {
  TestPlugin t;
  EXPECT_EQ(t.Init(), 0);
  EXPECT_STREQ(t.record().pluginName, "Studio Midi Tessarin");
  EXPECT_TRUE(t.host.boxes.empty());
  EXPECT_EQ(t.p.host.transportMode, 0u);
  EXPECT_FALSE(t.p.host.sessionPresent);
}

TEST(Entry, OldHostGetsTheWarningAndLoadingGoesOn) {
  TestPlugin t(30);
  t.host.boxAnswers.push_back(kAnswerOk);
  EXPECT_EQ(t.Init(), kAnswerOk);
  ASSERT_EQ(t.host.boxes.size(), 1u);
  EXPECT_EQ(t.host.boxes[0].title, "WARNING!");
  EXPECT_EQ(t.host.boxes[0].text,
            "This Midi Tessarin Version Requires QELStudio Version 3.1\nOr Higher To Operate Correctly.");
  EXPECT_EQ(t.host.boxes[0].style, kBoxOk | kBoxIconWarning | kBoxTopMost | kBoxTaskModal);
  EXPECT_STREQ(t.record().pluginName, "Studio Midi Tessarin");
  EXPECT_EQ(t.p.store.tracks[0].capacity, 50u);
}

TEST(Entry, NoOpsAndUnknownCodesReturnTheCode) {
  TestPlugin t;
  t.Init();
  for (int32_t code : {4, 5, 8, 14, 15, 16, 20, 100, 105, 399, 408, -1}) {
    SCOPED_TRACE(code);
    const std::vector<uint8_t> before(t.host.recordBytes, t.host.recordBytes + kFxRecordHostSize);
    EXPECT_EQ(t.Command(code), code);
    EXPECT_EQ(0, std::memcmp(before.data(), t.host.recordBytes, kFxRecordHostSize));
  }
}

TEST(Entry, SequenceEndIsTheLatestLastEventOrArmedMark) {
  TestPlugin t;
  t.Init();
  t.record().cmdValue1 = 77;
  t.Command(kCmdSequenceEnd);
  EXPECT_EQ(t.record().cmdValue1, 0u);

  AppendEvent(t.p.store, 4, SeqEvent{kEventKind, 1000, 0, 0x90, 60, 1, 0});
  AppendEvent(t.p.store, 9, SeqEvent{kEventKind, 250, 0, 0x90, 60, 1, 0});
  AppendEvent(t.p.store, 9, SeqEvent{kEventKind, 5000, 0, 0x80, 60, 1, 0});
  t.Command(kCmdSequenceEnd);
  EXPECT_EQ(t.record().cmdValue1, 5000u);

  t.p.store.settings.recordInput[2] = 0;
  t.Command(kCmdSequenceEnd);
  EXPECT_EQ(t.record().cmdValue1, 0xF0000000u);
}

TEST(Entry, HostValuesAreValidated) {
  TestPlugin t;
  t.Init();
  t.record().cmdValue1 = 0;
  t.Command(kCmdSampleRate);
  EXPECT_EQ(t.p.time.base.sampleRate, 44100u);
  t.record().cmdValue1 = 48000;
  t.Command(kCmdSampleRate);
  EXPECT_EQ(t.p.time.base.sampleRate, 48000u);

  t.record().hostPpqTimes10 = 9;
  t.Command(kCmdHostTimeBase);
  EXPECT_EQ(t.p.time.base.ticksPerQuarter, 480u);
}

TEST(Entry, SequenceStartOffsetAndSessionValues) {
  TestPlugin t;
  t.Init();
  t.record().cmdValue1 = 4410;
  t.Command(kCmdSequenceStartOffset);
  EXPECT_EQ(t.p.host.sequenceStartOffset, 4410u);
  for (int i = 0; i < 7; ++i) SetHostSessionValue(t.record(), i, 100 + i);
  t.Command(kCmdReadSessionValues);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(t.p.host.hostSessionValues[i], 100u + i);
  EXPECT_EQ(t.record().hostSession0[4], 104u);  // offset 304
  EXPECT_EQ(t.record().hostSession5[0], 105u);  // offset 312
}

TEST(Entry, SessionFileNameNeverOverrunsTheBuffer) {
  TestPlugin t;
  t.Init();
  char out[kSessionNameBufferBytes + 8];
  std::memset(out, 'x', sizeof out);
  t.record().cmdData = t.host.Address(out);
  t.Command(kCmdSessionFileName);
  EXPECT_LT(std::strlen(out), kSessionNameBufferBytes);
  EXPECT_EQ(out[kSessionNameBufferBytes], 'x');
}

TEST(Entry, PortLabelForUnusedHostPortLeavesCmdDataAlone) {
  TestPlugin t;
  t.Init();
  t.record().cmdValue1 = 3;
  t.record().cmdData = 0xABCD;
  t.Command(kCmdPortLabel);
  EXPECT_EQ(t.record().cmdData, 0xABCDu);
}

TEST(Entry, TransportStartStopFlags) {
  TestPlugin t;
  t.Init();
  t.record().transportMode = 1;
  t.Command(kCmdTransportStart);
  EXPECT_EQ(t.p.host.transportMode, 1u);
  EXPECT_TRUE(t.p.host.busy);
  t.Command(kCmdTransportStop);
  EXPECT_EQ(t.p.host.transportMode, 0u);
  EXPECT_TRUE(t.p.host.stopPending);
  EXPECT_FALSE(t.p.host.busy);
  // The next position report in mode 0 runs the stop processing. With no
  // window the view has its default zoom (4096 samples per pixel), so the
  // host is not sent back: the now position takes the stop position.
  t.record().newPosition = 777;
  PluginChangePosition(t.p);
  EXPECT_FALSE(t.p.host.stopPending);
  EXPECT_EQ(t.host.CountCalls(kSvcLocate), 0);
  EXPECT_EQ(t.host.CountCalls(kSvcLocateSnapped), 0);
  EXPECT_EQ(t.p.host.nowPosition, 777u);
  // Without a stop pending, mode 0 follows the position.
  t.record().newPosition = 999;
  PluginChangePosition(t.p);
  EXPECT_EQ(t.p.host.nowPosition, 999u);
}

// The stop path and the now position during a run, by the view's zoom: at
// 128 samples per pixel or more the now position follows playback (modes 1
// and 11, tempo nudge included) and the stop leaves the host where it is;
// below 128 the view stays put and the stop posts a locate back to it.
struct ZoomCase {
  const char* name;
  uint32_t zoom;
  uint32_t mode;
  uint32_t nowAtStop;  // the now position after the run, and the locate's target
  bool locates;
};

class StopByZoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(StopByZoom, FollowsOrLocatesBack) {
  const ZoomCase& c = GetParam();
  TestPlugin t;
  t.Init();
  t.p.view.zoomSamplesPerPixel = c.zoom;
  t.record().newPosition = 30000;  // locate 30000 while stopped
  PluginChangePosition(t.p);
  t.record().transportMode = c.mode;
  t.record().playStart = 30000;
  t.Command(kCmdTransportStart);
  t.p.host.playbackTempoOffset = 100;
  for (uint32_t at = 30000; at <= 60000; at += 10000) {
    t.record().newPosition = at;
    PluginChangePosition(t.p);
  }
  EXPECT_EQ(t.p.host.nowPosition, c.locates ? 30000u : 60100u);  // the playback position
  t.Command(kCmdTransportStop);
  t.record().newPosition = 60000;
  PluginChangePosition(t.p);
  EXPECT_EQ(t.host.CountCalls(kSvcLocate), c.locates ? 1 : 0);
  if (c.locates) {
    ASSERT_FALSE(t.host.calls.empty());
    EXPECT_EQ(t.host.calls.back().code, kSvcLocate);
    EXPECT_EQ(t.host.calls.back().value, static_cast<int32_t>(c.nowAtStop));
    EXPECT_TRUE(t.host.calls.back().posted);
  }
  EXPECT_EQ(t.p.host.nowPosition, c.nowAtStop);
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, StopByZoom,
    ::testing::Values(ZoomCase{"DefaultZoomFollowsInModeOne", 4096, 1, 60000, false},
                      ZoomCase{"DefaultZoomFollowsInModeEleven", 4096, 11, 60000, false},
                      ZoomCase{"ZoomOf128Follows", 128, 1, 60000, false},
                      ZoomCase{"ZoomBelow128StaysAndLocatesBack", 127, 1, 30000, true}),
    [](const ::testing::TestParamInfo<ZoomCase>& i) { return std::string(i.param.name); });

// With the grid link on (the host's grid snap follows the grid note) the
// locate back after a stop at a fine zoom is the snapped one: service 52
// with the threshold 50 in svcValue1.
TEST(Entry, StopAtAFineZoomLocatesBackSnappedWithTheGridLink) {
  TestPlugin t;
  t.Init();
  t.p.view.zoomSamplesPerPixel = 64;
  t.p.edit.gridLink = true;
  t.record().newPosition = 30000;
  PluginChangePosition(t.p);
  t.record().transportMode = 1;
  t.record().playStart = 30000;
  t.Command(kCmdTransportStart);
  t.record().newPosition = 50000;
  PluginChangePosition(t.p);
  t.Command(kCmdTransportStop);
  t.record().newPosition = 50000;
  PluginChangePosition(t.p);
  EXPECT_EQ(t.host.CountCalls(kSvcLocate), 0);
  ASSERT_EQ(t.host.CountCalls(kSvcLocateSnapped), 1);
  EXPECT_EQ(t.host.calls.back().code, kSvcLocateSnapped);
  EXPECT_EQ(t.host.calls.back().value, 30000);
  EXPECT_EQ(t.record().svcValue1, 50);
}

TEST(Entry, StopAtTheDefaultZoomFollowsThePosition) {
  TestPlugin t;
  t.Init();
  ASSERT_EQ(t.p.view.zoomSamplesPerPixel, 4096u);
  t.record().transportMode = 1;
  t.Command(kCmdTransportStart);
  t.Command(kCmdTransportStop);
  const size_t callsBefore = t.host.calls.size();
  t.record().newPosition = 777;
  PluginChangePosition(t.p);
  EXPECT_FALSE(t.p.host.stopPending);
  for (size_t i = callsBefore; i < t.host.calls.size(); ++i) EXPECT_NE(t.host.calls[i].code, kSvcLocate);
  EXPECT_EQ(t.p.host.nowPosition, 777u);
}

TEST(Entry, ProcessBufferIgnoresPortsOutsideTheHostRange) {
  TestPlugin t;
  t.Init();
  uint8_t buffer[64];
  std::memset(buffer, 0xAB, sizeof buffer);
  t.record().cmdValue1 = 0;
  t.record().cmdValue2 = sizeof buffer;
  t.record().cmdData = t.host.Address(buffer);
  t.Command(kCmdRegisterQueue);
  ASSERT_TRUE(IsRegistered(t.p.queues.queue[0]));
  t.record().bufferPass = 2;
  t.record().bufferBytes = 4096;
  for (uint32_t port : {0u, 99u, 116u, 200u}) PluginProcessBuffer(t.p, port);
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xAB);
}

TEST(PortQueues, RegistrationRules) {
  PortQueues qs;
  uint8_t buffer[64];
  RegisterPortQueue(qs, 16, buffer, 64);
  RegisterPortQueue(qs, 2, buffer, 15);
  for (const PortQueue& q : qs.queue) EXPECT_FALSE(IsRegistered(q));
  RegisterPortQueue(qs, 2, buffer, 16);
  EXPECT_TRUE(IsRegistered(qs.queue[2]));
  EXPECT_EQ(qs.queue[2].capacity, 1u);  // 8 bytes of message + 4 of terminator fit in 16
  RegisterPortQueue(qs, 3, buffer, 64);
  EXPECT_EQ(qs.queue[3].capacity, 7u);  // 7 * 8 + 4 = 60 <= 64
  EXPECT_EQ(qs.queue[2].sizeBytes, 16u);  // each queue keeps its own size
}

TEST(PortQueues, FullQueueDropsInsteadOfWrapping) {
  PortQueues qs;
  RankedLock queueLock{LockRank::kQueue, "queue"};
  LockGuard held(queueLock);  // the ...Locked calls below need it
  uint8_t buffer[28];
  std::memset(buffer, 0, sizeof buffer);
  RegisterPortQueue(qs, 0, buffer, sizeof buffer);  // 3 messages + terminator
  PortQueue& q = qs.queue[0];
  for (uint32_t i = 0; i < 5; ++i) QueueWriteLocked(q, 100 - i, 0x90, 60, 100);
  EXPECT_EQ(QueuedMessageCount(q), 3u);
  EXPECT_EQ(q.dropped, 2u);
  QueueFinishFillLocked(q);
  EXPECT_EQ(q.writeBytes, 0u);
  QueueMessage m[3];
  std::memcpy(m, buffer, sizeof m);
  EXPECT_EQ(m[0].sample, 98u);
  EXPECT_EQ(m[1].sample, 99u);
  EXPECT_EQ(m[2].sample, 100u);
  uint32_t end;
  std::memcpy(&end, buffer + 24, 4);
  EXPECT_EQ(end, 0xFFFFFFFFu);
}

TEST(PortQueues, FinishSortsStablyBySample) {
  PortQueues qs;
  RankedLock queueLock{LockRank::kQueue, "queue"};
  LockGuard held(queueLock);  // the ...Locked calls below need it
  uint8_t buffer[128] = {};
  RegisterPortQueue(qs, 0, buffer, sizeof buffer);
  PortQueue& q = qs.queue[0];
  QueueWriteLocked(q, 0, 0xB0, 7, 100);   // queued between fills
  QueueWriteLocked(q, 500, 0x90, 60, 1);
  QueueWriteLocked(q, 200, 0x91, 61, 2);
  QueueWriteLocked(q, 500, 0x80, 60, 3);
  QueueWriteLocked(q, 200, 0x81, 61, 4);
  QueueFinishFillLocked(q);
  QueueMessage m[5];
  std::memcpy(m, buffer, sizeof m);
  const uint8_t order[] = {100, 2, 4, 1, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m[i].data2, order[i]) << i;
}

// A fill leaves ascending runs (what was queued between fills at sample 0,
// then each track's messages); the finish must order them as a stable sort
// would, whatever the runs' lengths and overlaps. Each message carries its
// write index in data1/data2, so the expected order is std::stable_sort's.
TEST(PortQueues, FinishOrdersInterleavedRunsAsAStableSort) {
  struct Case {
    const char* name;
    uint32_t runs, perRun, spacing, runOffset;
    uint32_t zeros;  // messages at sample 0 ahead of the runs
  };
  const Case cases[] = {
      {"already sorted", 1, 300, 3, 0, 0},
      {"8 tracks interleaved", 8, 5, 110, 48, 2},
      {"runs longer than the merge's piece", 3, 200, 7, 1, 1},
      {"equal samples across runs", 6, 40, 10, 0, 3},
      {"descending runs of one", 150, 1, 0, 0, 0},
      {"a later run wholly before the first", 2, 90, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortQueues qs;
    RankedLock queueLock{LockRank::kQueue, "queue"};
    LockGuard held(queueLock);
    std::vector<uint8_t> buffer(8 * 2048 + 4, 0);
    RegisterPortQueue(qs, 0, buffer.data(), static_cast<uint32_t>(buffer.size()));
    PortQueue& q = qs.queue[0];
    std::vector<QueueMessage> expected;
    auto write = [&](uint32_t sample) {
      const uint32_t n = static_cast<uint32_t>(expected.size());
      const auto d1 = static_cast<uint8_t>(n & 0x7F);
      const auto d2 = static_cast<uint8_t>(n >> 7);
      ASSERT_TRUE(QueueWriteLocked(q, sample, 0xB0, d1, d2));
      expected.push_back(QueueMessage{sample, 0xB0, d1, d2, 0});
    };
    for (uint32_t z = 0; z < c.zeros; ++z) write(0);
    for (uint32_t r = 0; r < c.runs; ++r) {
      // Descending runs of one: each message starts a run of its own.
      const uint32_t first = c.perRun == 1 ? 1000 - r * 5 : (c.runs == 2 && r == 1 ? 1 : 100 + r * c.runOffset);
      for (uint32_t i = 0; i < c.perRun; ++i) write(first + i * c.spacing);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QueueMessage& a, const QueueMessage& b) { return a.sample < b.sample; });
    QueueFinishFillLocked(q);
    EXPECT_EQ(q.writeBytes, 0u);
    for (size_t i = 0; i < expected.size(); ++i) {
      QueueMessage m;
      std::memcpy(&m, buffer.data() + i * 8, sizeof m);
      ASSERT_EQ(m.sample, expected[i].sample) << i;
      ASSERT_EQ(m.data1, expected[i].data1) << i;
      ASSERT_EQ(m.data2, expected[i].data2) << i;
    }
    uint32_t end;
    std::memcpy(&end, buffer.data() + expected.size() * 8, 4);
    EXPECT_EQ(end, kQueueTerminator);
  }
}

}  // namespace

// A plug-in over the fake host for the editing tests: tracks written by
// tick, the default map (120 BPM, 4/4, 480 ticks per quarter, 44100 Hz,
// 45.9375 samples per tick), scripted prompt answers and grid snaps.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "edit/edit_common.h"
#include "host/edit_commands.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "test_plugin.h"

// Sample of a tick in the default map for ticks that are multiples of 16
// (16 ticks = 735 samples exactly).
constexpr uint32_t S(uint32_t tick) { return tick / 16 * 735; }

struct PromptSeen {
  std::string caption, hint, initial;
  int32_t maxLength;
  bool digitsOnly;
  std::vector<int32_t> rect;
};

struct EditFixture : ::testing::Test {
  TestPlugin t;
  Plugin& p = t.p;
  // Answers for service 40, in order; nullopt cancels. With none left the
  // prompt is cancelled.
  std::deque<std::optional<std::string>> promptAnswers;
  std::vector<PromptSeen> prompts;
  // Grid of the fake host's snap (service 32), in samples; 0 leaves the
  // position as it is.
  uint32_t hostGridSamples = 0;

  void SetUp() override {
    ASSERT_EQ(t.Init(), 0);
    t.host.answerService = [this](FakeHost& h, int32_t code, int32_t value) -> int32_t {
      FxRecord& r = h.record();
      if (code == kSvcPrompt) {
        char* text = static_cast<char*>(h.Pointer(r.svcAddr4));
        const auto* rect = static_cast<const int32_t*>(h.Pointer(r.svcAddr1));
        prompts.push_back({static_cast<const char*>(h.Pointer(r.svcAddr2)),
                           static_cast<const char*>(h.Pointer(r.svcAddr3)), text, r.svcValue2, r.svcValue3 == 1,
                           std::vector<int32_t>(rect, rect + 4)});
        if (promptAnswers.empty()) return 0;
        const std::optional<std::string> answer = promptAnswers.front();
        promptAnswers.pop_front();
        if (!answer) return 0;
        std::strncpy(text, answer->c_str(), static_cast<size_t>(r.svcValue2));
        r.svcValue4 = 0;
      }
      if (code == kSvcSnapToGrid && hostGridSamples != 0) {
        const uint32_t pos = static_cast<uint32_t>(r.svcValue1);
        const uint32_t lower = pos / hostGridSamples * hostGridSamples;
        const uint64_t into = pos - lower;
        // The lean (service value) is the percent of the interval from
        // which on a position goes to the later line.
        const bool later = into != 0 && into * 100 >= static_cast<uint64_t>(value) * hostGridSamples;
        r.svcValue1 = static_cast<int32_t>(later ? lower + hostGridSamples : lower);
      }
      return 0;
    };
    for (int32_t r = 0; r < kTrackCount; ++r) p.store.rowOrder[r] = r;
    p.store.currentRow = 0;
    ResetCalls();
  }

  void ResetCalls() {
    t.host.calls.clear();
    t.host.undoLabels.clear();
    t.host.boxes.clear();
    prompts.clear();
  }

  static SeqEvent Ev(uint8_t status, uint32_t tick, uint8_t data1, uint8_t data2, uint8_t flags = 0) {
    return {kEventKind, S(tick), tick, status, data1, data2, flags};
  }
  static SeqEvent On(uint32_t tick, uint8_t note, uint8_t vel = 100, uint8_t flags = 0) {
    return Ev(0x90, tick, note, vel, flags);
  }
  static SeqEvent Off(uint32_t tick, uint8_t note, uint8_t vel = 64, uint8_t flags = 0) {
    return Ev(0x80, tick, note, vel, flags);
  }

  // Replaces a track's events (given in sample order).
  void SetTrack(int32_t track, const std::vector<SeqEvent>& events) {
    EventArray& a = p.store.tracks[track];
    a.count = 0;
    a.events[0] = kEndMarker;
    for (const SeqEvent& e : events) ASSERT_EQ(AppendEvent(p.store, track, e), 0);
  }
  std::vector<SeqEvent> Events(int32_t track) const {
    const EventArray& a = p.store.tracks[track];
    return std::vector<SeqEvent>(a.events, a.events + a.count);
  }

  // Makes the note-on in slot `on` the active note (flags 1 on both events).
  void Activate(int32_t track, int32_t on) {
    EventArray& a = p.store.tracks[track];
    const int32_t off = FindNoteOff(a, on);
    a.events[on].flags = kFlagActiveNote;
    if (off != kNoIndex) a.events[off].flags = kFlagActiveNote;
    ActiveNote& n = p.edit.activeNote;
    n.track = track;
    n.onIndex = on;
    n.onSample = static_cast<int32_t>(a.events[on].sample);
    n.onVelocity = a.events[on].data2;
    n.offIndex = off;
    n.offSample = off == kNoIndex ? 0 : static_cast<int32_t>(a.events[off].sample);
    n.offVelocity = off == kNoIndex ? 0 : a.events[off].data2;
    n.note = a.events[on].data1;
  }

  int Count(int32_t code) const { return t.host.CountCalls(code); }
  const std::vector<std::string>& Undo() const { return t.host.undoLabels; }

  // A counter value whose low byte mixing gives `e` in RandomInRange.
  static uint64_t CounterFor(int8_t e) {
    for (uint32_t c = 0; c < 512; ++c)
      if (static_cast<int8_t>(static_cast<uint8_t>((c ^ (c << 1)) & 0xFF)) == e) return c;
    return 0;
  }
};

// Compares the fields that matter of an event list.
struct Note4 {
  uint8_t status;
  uint32_t tick;
  uint8_t data1;
  uint8_t data2;
  bool operator==(const Note4&) const = default;
};
inline std::vector<Note4> Brief(const std::vector<SeqEvent>& events) {
  std::vector<Note4> r;
  for (const SeqEvent& e : events) r.push_back({e.status, e.tick, e.data1, e.data2});
  return r;
}
inline void PrintTo(const Note4& n, std::ostream* os) {
  *os << "{0x" << std::hex << int(n.status) << std::dec << " t" << n.tick << " n" << int(n.data1) << " v"
      << int(n.data2) << "}";
}

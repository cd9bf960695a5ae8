// A started plug-in over the fake host with helpers to build tempo maps and
// tracks, and to answer the host's prompts.
//
// At 44100 Hz, 480 ticks per quarter: samples per tick are 45.9375 at
// 120 BPM, 91.875 at 60, 61.25 at 90, 55.125 at 100, 36.75 at 150.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "model/event_list.h"
#include "test_plugin.h"
#include "timebase/host_tempo.h"
#include "timebase/meter_commands.h"
#include "timebase/tempo_commands.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

struct RowView {
  uint32_t tick;
  uint32_t sample;
  double tempo;
  uint32_t numerator;
  uint32_t denominator;
  uint32_t measure;
  uint32_t beat;
};

inline bool operator==(const RowView& a, const RowView& b) {
  return a.tick == b.tick && a.sample == b.sample && a.tempo == b.tempo && a.numerator == b.numerator &&
         a.denominator == b.denominator && a.measure == b.measure && a.beat == b.beat;
}

inline std::ostream& operator<<(std::ostream& os, const RowView& r) {
  return os << "{tick " << r.tick << ", sample " << r.sample << ", " << r.tempo << " BPM " << r.numerator << "/"
            << r.denominator << ", bar " << r.measure << ":" << r.beat << "}";
}

struct MapFixture : TestPlugin {
  MapFixture() {
    Init();
    p.host.transportMode = kModeStopped;
    host.calls.clear();
    host.undoLabels.clear();
  }

  // An entry at `tick` (inserted or replacing), rows rebuilt.
  void Entry(uint32_t tick, double tempo, uint32_t num, uint32_t den) {
    TempoCursor c = p.time.cursor;
    LoadSegment(p.time, 0, c);
    c.tempo = tempo;
    c.numerator = num;
    c.denominator = den;
    ASSERT_GE(SetTempoEntry(p.time, tick, false, c), 0);
  }

  // Row 0 120 4/4; 60 BPM 4/4 at measure 2 (tick 3840, sample 176400); 90 BPM
  // 3/4 at measure 3 (tick 5760, sample 352800); 100 BPM 6/8 at measure 5
  // (tick 8640, sample 529200).
  void FourSegmentMap() {
    Entry(3840, 60, 4, 4);
    Entry(5760, 90, 3, 4);
    Entry(8640, 100, 6, 8);
  }

  std::vector<RowView> Rows() const {
    std::vector<RowView> rows;
    for (uint32_t i = 0; i < kTempoMapRows && !IsEndRow(p.time.map.rows[i]); ++i) {
      const TempoEntry& e = p.time.map.rows[i];
      rows.push_back({e.startTick, e.startSample, e.tempo, e.numerator, e.denominator, e.measure, e.beat});
    }
    return rows;
  }

  // Events given by tick; samples from the map; appended in sample order.
  void Track(int track, std::vector<SeqEvent> events) {
    for (SeqEvent& e : events) e.sample = EventSampleFromTick(p, e.tick);
    std::stable_sort(events.begin(), events.end(),
                     [](const SeqEvent& a, const SeqEvent& b) { return a.sample < b.sample; });
    for (const SeqEvent& e : events) ASSERT_EQ(AppendEvent(p.store, track, e), 0);
  }
  static SeqEvent On(uint32_t tick, uint8_t note, uint8_t vel = 100) {
    return SeqEvent{kEventKind, 0, tick, 0x90, note, vel, 0};
  }
  static SeqEvent Off(uint32_t tick, uint8_t note, uint8_t vel = 64) {
    return SeqEvent{kEventKind, 0, tick, 0x80, note, vel, 0};
  }
  static SeqEvent Cc(uint32_t tick, uint8_t number, uint8_t value) {
    return SeqEvent{kEventKind, 0, tick, 0xB0, number, value, 0};
  }

  std::vector<SeqEvent> Events(int track) const {
    const EventArray& a = p.store.tracks[track];
    return std::vector<SeqEvent>(a.events, a.events + a.count);
  }
  bool Sorted(int track) const {
    const EventArray& a = p.store.tracks[track];
    for (uint32_t i = 1; i < a.count; ++i) {
      if (a.events[i].sample < a.events[i - 1].sample) return false;
    }
    return IsEndMarker(a.events[a.count]);
  }

  int Calls(int32_t code) const { return host.CountCalls(code); }

  // Every prompt is answered with the next of `answers`; nullptr cancels.
  // The prompts' requests are recorded.
  struct SeenPrompt {
    std::string caption, hint, initial;
    int32_t maxLength, digitsOnly;
    int32_t rect[4];
  };
  std::vector<SeenPrompt> prompts;
  void AnswerPrompts(std::vector<const char*> answers) {
    host.answerService = [this, answers, next = size_t{0}](FakeHost& h, int32_t code, int32_t) mutable {
      if (code != kSvcPrompt) return 0;
      FxRecord& r = h.record();
      SeenPrompt seen;
      seen.caption = static_cast<const char*>(h.Pointer(r.svcAddr2));
      seen.hint = static_cast<const char*>(h.Pointer(r.svcAddr3));
      char* text = static_cast<char*>(h.Pointer(r.svcAddr4));
      seen.initial = text;
      seen.maxLength = r.svcValue2;
      seen.digitsOnly = r.svcValue3;
      std::memcpy(seen.rect, h.Pointer(r.svcAddr1), sizeof seen.rect);
      prompts.push_back(seen);
      const char* answer = next < answers.size() ? answers[next] : nullptr;
      ++next;
      if (answer != nullptr) {
        std::snprintf(text, static_cast<size_t>(r.svcValue2) + 1, "%s", answer);
        r.svcValue4 = 0;
      }
      return 0;
    };
  }
};

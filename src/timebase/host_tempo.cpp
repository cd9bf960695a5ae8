#include "timebase/host_tempo.h"

#include "host/host_services.h"
#include "host/plugin.h"
#include "timebase/tempo_map.h"
#include "timebase/click_track.h"
#include "timebase/tempo_refresh.h"

void SetSampleRate(Plugin& p, uint32_t sampleRate) {
  if (sampleRate == 0 || sampleRate == p.time.base.sampleRate) return;
  p.time.base.sampleRate = sampleRate;
  RebuildAndRefresh(p);
}

void SetTicksPerQuarter(Plugin& p, uint32_t ticksPerQuarter) {
  if (ticksPerQuarter == 0) return;
  TimeState& t = p.time;
  t.base.ticksPerQuarter = ticksPerQuarter;
  t.cursor.ticksPerQuarter = ticksPerQuarter;
  LoadSegment(t, t.cursor.index, t.cursor);
  RebuildFromSamples(t, ticksPerQuarter);
  RefreshEventTicks(p, -1);
  Notify(p, &WindowNotices::redrawMultitrack);
}

void HostTimeBaseChanged(Plugin& p) {
  if (p.host.record == nullptr) return;
  const FxRecord& r = *p.host.record;
  TimeBase& b = p.time.base;
  if (r.hostPpqTimes10 >= 10 && r.hostPpqTimes10 / 10 != b.ticksPerQuarter) {
    SetTicksPerQuarter(p, r.hostPpqTimes10 / 10);
  }
  const double tempo = static_cast<double>(r.hostTempoMilli) * 0.001;
  const bool changed = tempo != b.hostTempo || r.hostMeterNum != b.hostNumerator || r.hostMeterDen != b.hostDenominator;
  b.hostTempo = tempo;
  b.hostNumerator = r.hostMeterNum;
  b.hostDenominator = r.hostMeterDen;
  if (changed) Notify(p, &WindowNotices::refreshTempoReadout);
}

void ResetTempoMap(Plugin& p) {
  TimeBase& b = p.time.base;
  if (p.host.record != nullptr) {
    AskHostTimeBase(p);
    const FxRecord& r = *p.host.record;
    // A host that leaves a field 0 keeps the value in force (a zero tempo,
    // meter or resolution would divide by zero).
    if (r.hostTempoMilli != 0) {
      b.defaultTempo = static_cast<double>(r.hostTempoMilli) * 0.001;
      b.hostTempo = b.defaultTempo;
    }
    if (r.hostMeterNum != 0 && r.hostMeterDen != 0) {
      b.defaultNumerator = b.hostNumerator = r.hostMeterNum;
      b.defaultDenominator = b.hostDenominator = r.hostMeterDen;
    }
    if (r.hostPpqTimes10 >= 10) b.ticksPerQuarter = r.hostPpqTimes10 / 10;
  }
  ResetTempoMapFromDefaults(p.time);
}

void PublishTempoMap(Plugin& p) {
  TimeState& t = p.time;
  uint32_t n = 0;
  for (; n < kTempoMapRows; ++n) {
    const TempoEntry& e = t.map.rows[n];
    TempoRow& row = t.publishedRows[n];
    row.startSample = e.startSample;
    row.measure = e.measure;
    row.beat = e.beat;
    row.tickInBeat = e.tickInBeat;
    row.tempoMilli = IsEndRow(e) ? kEndRowValue : FloorTol(e.tempo * 1000);
    row.numerator = e.numerator;
    row.denominator = e.denominator;
    row.measureOffset = e.measureOffset;
    row.measureAnchor = e.measureAnchor;
    if (IsEndRow(e)) {
      ++n;
      break;
    }
  }
  if (p.host.record == nullptr) return;
  FxRecord& r = *p.host.record;
  r.svcValue1 = static_cast<int32_t>(n);
  r.svcValue4 = static_cast<int32_t>(t.base.ticksPerQuarter * 10);
  r.svcAddr1 = AddressOf(p, t.publishedRows);
  r.svcValue5 = p.host.playbackTempoOffset;
  t.publishing = true;
  SendHostService(p, kSvcPublishTempoMap, 0);
  t.publishing = false;
}

void AcceptHostTempoMap(Plugin& p) {
  TimeState& t = p.time;
  if (t.sessionHandedOver) {
    t.sessionHandedOver = false;
    NormalizeTempoMap(p);
    PublishTempoMap(p);
    return;
  }
  if (p.host.record == nullptr) return;
  const FxRecord& r = *p.host.record;
  const auto* rows = static_cast<const TempoRow*>(PointerAt(p, r.cmdData));
  if (rows == nullptr || r.cmdValue1 == 0) return;
  // A full host map is cut to kMaxTempoEntries entries plus the end row.
  const uint32_t count = r.cmdValue1 < kMaxTempoEntries ? r.cmdValue1 : kMaxTempoEntries;
  uint32_t entries = 0;
  for (; entries < count; ++entries) {
    const TempoRow& row = rows[entries];
    if (row.startSample == kEndRowValue) break;  // the host's end row
    TempoEntry& e = t.map.rows[entries];
    e.startSample = row.startSample;
    e.measure = row.measure;
    e.beat = row.beat;
    e.tickInBeat = row.tickInBeat;
    e.numerator = row.numerator;
    e.denominator = row.denominator;
    e.measureOffset = row.measureOffset;
    e.measureAnchor = row.measureAnchor;
    e.tempo = row.tempoMilli == kEndRowValue ? kEndRowTempo : static_cast<double>(row.tempoMilli) * 0.001;
    e.startTick = 0;
  }
  if (entries == 0) return;  // no entry at all: keep the map in force
  TerminateTempoMap(t.map, entries);
  t.base.defaultTempo = t.map.rows[0].tempo;
  t.base.defaultNumerator = t.map.rows[0].numerator;
  t.base.defaultDenominator = t.map.rows[0].denominator;
  ResyncFromSamples(p);
  Notify(p, &WindowNotices::redrawMultitrack);
  UpdateClickTrack(p);
  // The host gets the map back as the plug-in now holds it (ticks-based bar
  // positions, a full table cut to its end row), so both work on one map.
  if (!t.publishing) PublishTempoMap(p);
}

void GoToNextTempoEntry(Plugin& p) {
  const TempoMap& map = p.time.map;
  const uint32_t cur = MapSampleFromHost(p.host.nowPosition, p.host.sequenceStartOffset);
  for (uint32_t i = 0; i < kTempoMapRows; ++i) {
    const TempoEntry& e = map.rows[i];
    if (IsEndRow(e)) return;
    if (e.startSample > cur) {
      p.host.nowPosition = HostSampleFromMap(e.startSample, p.host.sequenceStartOffset);
      SendHostService(p, kSvcLocate, static_cast<int32_t>(p.host.nowPosition));
      return;
    }
  }
}

void GoToPreviousTempoEntry(Plugin& p) {
  const TempoMap& map = p.time.map;
  const uint32_t cur = MapSampleFromHost(p.host.nowPosition, p.host.sequenceStartOffset);
  uint32_t k = 1;
  while (k < kTempoMapRows && !IsEndRow(map.rows[k]) && map.rows[k].startSample < cur) ++k;
  p.host.nowPosition = HostSampleFromMap(map.rows[k - 1].startSample, p.host.sequenceStartOffset);
  SendHostService(p, kSvcLocate, static_cast<int32_t>(p.host.nowPosition));
}

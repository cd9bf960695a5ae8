// The plug-in forms of timebase/host_tempo.h: the host record's time base
// and tempo rows, the host services, and the redraws around the narrow forms.
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/timebase_forms.h"
#include "timebase/click_track.h"
#include "timebase/host_tempo.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

void SetSampleRate(Plugin& p, uint32_t sampleRate) {
  (void)SetSampleRate(p.store, PluginTimeline(p), sampleRate);
}

void SetTicksPerQuarter(Plugin& p, uint32_t ticksPerQuarter) {
  if (!SetTicksPerQuarter(p.store, PluginTimeline(p), ticksPerQuarter)) return;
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
  const uint32_t n = FillPublishedRows(t);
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
  if (!TakeHostRows(p.store, PluginTimeline(p), rows, r.cmdValue1)) return;
  Notify(p, &WindowNotices::redrawMultitrack);
  UpdateClickTrack(p);
  // The host gets the map back as the plug-in now holds it (ticks-based bar
  // positions, a full table cut to its end row), so both work on one map.
  if (!t.publishing) PublishTempoMap(p);
}

void GoToNextTempoEntry(Plugin& p) {
  uint32_t start = 0;
  if (!NextTempoEntryStart(PluginTimeline(p), p.host.nowPosition, start)) return;
  p.host.nowPosition = start;
  SendHostService(p, kSvcLocate, static_cast<int32_t>(p.host.nowPosition));
}

void GoToPreviousTempoEntry(Plugin& p) {
  p.host.nowPosition = PreviousTempoEntryStart(PluginTimeline(p), p.host.nowPosition);
  SendHostService(p, kSvcLocate, static_cast<int32_t>(p.host.nowPosition));
}

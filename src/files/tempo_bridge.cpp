#include "files/tempo_bridge.h"

#include "host/plugin.h"

// Until the tempo map keeps its rows in the time state, the rows live in the
// files state.
void CaptureTempoRows(const Plugin& p, std::vector<SessionTempoRow>& rows) {
  rows = p.files.tempoRowsUntilMapLands;
  if (rows.empty()) {
    SessionTempoRow entry;
    SessionTempoRow end;
    end.startTick = end.startSample = end.measure = end.beat = end.tickInBeat = kEndRowValue;
    end.tempo = kEndRowTempo;
    end.numerator = end.denominator = end.measureOffset = end.measureAnchor = kEndRowValue;
    rows = {entry, end};
  }
}

void InstallTempoRows(Plugin& p, const std::vector<SessionTempoRow>& rows) { p.files.tempoRowsUntilMapLands = rows; }

void InstallSessionTimeBase(Plugin& p, uint32_t sampleRate, uint32_t ticksPerQuarter, double, uint32_t, uint32_t) {
  p.time.sampleRate = sampleRate;
  p.time.ticksPerQuarter = ticksPerQuarter;
}

double DefaultTempo(const Plugin&) { return 120.0; }
uint32_t DefaultNumerator(const Plugin&) { return 4; }
uint32_t DefaultDenominator(const Plugin&) { return 4; }

void FinishTempoMapFromFile(Plugin&) {}

uint32_t SampleToTickFor(Plugin&, uint32_t sample) { return sample; }

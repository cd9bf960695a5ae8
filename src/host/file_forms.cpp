#include "host/file_forms.h"

#include <new>

#include "engine/recording.h"
#include "files/file_dialogs.h"
#include "files/midi_export.h"
#include "files/tempo_bridge.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/timebase_forms.h"
#include "timebase/host_tempo.h"
#include "timebase/tempo_refresh.h"

// ---------------------------------------------------------------------------
// files/midi_export.h

MidiExportResult EncodeMidiFile(Plugin& p, std::vector<uint8_t>& out) {
  MergePendingTake(p);  // a take waiting for its merge is part of what is exported
  return EncodeMidiFile(p.store, p.time, out);
}

FileResult ExportMidiPathQuietly(Plugin& p, const std::string& path) {
  MergePendingTake(p);
  return ExportMidiPathQuietly(p.store, p.time, path);
}

int ExportMidiPath(Plugin& p, const std::string& path) {
  FileResult result;
  try {
    result = ExportMidiPathQuietly(p, path);
  } catch (const std::bad_alloc&) {
    // Nothing was written yet, and the export changes nothing in the session.
    ShowWarning(p, kAllocationTroubleText);
    return 1;
  }
  if (result == FileResult::kOk) return 0;
  ShowWarning(p, FileResultText(result));
  return 1;
}

void ExportMidiFile(Plugin& p) {
  FileDialogRequest request;
  request.title = kExportMidiTitle;
  request.filterIndex = kFilterMidi;
  request.defaultExtension = kMidiFileExtension;
  request.save = true;
  request.askOverwrite = true;
  std::string path;
  if (!RunMidiFileDialog(p, request, path)) return;
  Notify(p, &WindowNotices::repaintAll);
  ExportMidiPath(p, path);
}

// ---------------------------------------------------------------------------
// files/tempo_bridge.h

void CaptureTempoRows(const Plugin& p, std::vector<SessionTempoRow>& rows) { CaptureTempoRows(p.time, rows); }
void InstallTempoRows(Plugin& p, const std::vector<SessionTempoRow>& rows) { InstallTempoRows(p.time, rows); }
void InstallSessionTimeBase(Plugin& p, uint32_t sampleRate, uint32_t ticksPerQuarter, double tempo,
                            uint32_t numerator, uint32_t denominator) {
  InstallSessionTimeBase(p.time, sampleRate, ticksPerQuarter, tempo, numerator, denominator);
}
double DefaultTempo(const Plugin& p) { return DefaultTempo(p.time); }
uint32_t DefaultNumerator(const Plugin& p) { return DefaultNumerator(p.time); }
uint32_t DefaultDenominator(const Plugin& p) { return DefaultDenominator(p.time); }

void FinishTempoMapFromFile(Plugin& p) {
  NormalizeTempoMap(p);
  PublishTempoMap(p);
}

uint32_t SampleToTickFor(Plugin& p, uint32_t sample) { return SampleToTickFor(PluginTimeline(p), sample); }

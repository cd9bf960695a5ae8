/*
 * Adapts the files/ functions, which take narrower state, to callers that hold a whole Plugin.
 * Exports and imports first merge a take still waiting, and the byte-level imports also suspend
 * playback while they change the store and tempo state. Calls back into the plug-in go through
 * plain function pointers with a void* context, which is the Plugin itself. The quiet forms return
 * a result code, while the forms above them turn it into a warning box and 0 for success or 1 for
 * failure.
 */
#include "host/file_forms.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "engine/recording.h"
#include "engine/transport.h"
#include "files/file_dialogs.h"
#include "files/midi_export.h"
#include "files/midi_import.h"
#include "files/preferences.h"
#include "files/tempo_bridge.h"
#include "files/session.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/timebase_forms.h"
#include "timebase/host_tempo.h"
#include "timebase/tempo_refresh.h"

// ---------------------------------------------------------------------------
// files/file_dialogs.h

namespace {

void BeforeModalUi(void* context) { Notify(*static_cast<Plugin*>(context), &WindowNotices::beforeModalUi); }
void EnableWindows(void* context, bool enable) {
  Notify(*static_cast<Plugin*>(context), &WindowNotices::enableWindows, enable);
}

// The callbacks cast context back to Plugin without a check, so it has to be set to &p whenever
// they are installed.
FileDialogHost DialogHost(Plugin& p) {
  FileDialogHost host{p.platform, p.files.dialogBusy, p.host.hostWindow, kWarningTitle};
  host.context = &p;
  host.beforeModalUi = BeforeModalUi;
  host.enableWindows = EnableWindows;
  return host;
}

}  // namespace

// Not recursive: the first argument is a FileDialogHost, so overload resolution picks the files/
// function. The other forwarding functions here with a repeated name work the same way.
bool RunFileDialog(Plugin& p, FileDialogRequest request, RememberedPlace& place, std::string& path) {
  return RunFileDialog(DialogHost(p), request, place, path);
}

bool RunMidiFileDialog(Plugin& p, const FileDialogRequest& request, std::string& path) {
  return RunMidiFileDialog(DialogHost(p), p.prefs.dialogFolder, p.files.midiPlace, request, path);
}

// ---------------------------------------------------------------------------
// files/midi_export.h

MidiExportResult EncodeMidiFile(Plugin& p, std::vector<uint8_t>& out) {
  MergePendingTake(p);  // a take waiting for its merge is part of what is exported
  return EncodeMidiFile(p.store, p.time, out);
}

// Merges for itself because it goes straight to the store-level export and does not pass through
// EncodeMidiFile above.
FileResult ExportMidiPathQuietly(Plugin& p, const std::string& path) {
  MergePendingTake(p);
  return ExportMidiPathQuietly(p.store, p.time, path);
}

// Running out of memory is caught here and reported like any other failure, so the caller sees
// only 0 or 1.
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
  // A false return ends the export before anything is merged or written.
  if (!RunMidiFileDialog(p, request, path)) return;
  Notify(p, &WindowNotices::repaintAll);
  // The result can be dropped, since ExportMidiPath has already shown any warning.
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

// Normalizing comes first so that the map published is the normalized one.
void FinishTempoMapFromFile(Plugin& p) {
  NormalizeTempoMap(p);
  PublishTempoMap(p);
}

uint32_t SampleToTickFor(Plugin& p, uint32_t sample) { return SampleToTickFor(PluginTimeline(p), sample); }

// ---------------------------------------------------------------------------
// files/midi_import.h

namespace {

Plugin& PluginOf(void* context) { return *static_cast<Plugin*>(context); }

// Gives the host's resolution, or current when there is no record or no usable value. The record
// holds ten times the resolution: 9600 gives 960. Values below 10 would divide down to 0, so they
// are passed over.
uint32_t HostResolution(void* context, uint32_t current) {
  Plugin& p = PluginOf(context);
  uint32_t resolution = current;
  if (p.host.record != nullptr) {
    // Must precede the read of hostPpqTimes10 below, which otherwise could use a value from before
    // the request.
    AskHostTimeBase(p);
    if (p.host.record->hostPpqTimes10 >= 10) resolution = p.host.record->hostPpqTimes10 / 10;
  }
  return resolution;
}

// Zero fields leave the existing defaults alone. The tempo is in thousandths, so 120000 becomes
// 120.0. The meter is taken only as a pair, so a numerator is never combined with a denominator
// from elsewhere.
void HostDefaults(void* context, TimeBase& base) {
  Plugin& p = PluginOf(context);
  if (p.host.record == nullptr) return;
  const FxRecord& r = *p.host.record;
  if (r.hostTempoMilli != 0) base.defaultTempo = static_cast<double>(r.hostTempoMilli) * 0.001;
  if (r.hostMeterNum != 0 && r.hostMeterDen != 0) {
    base.defaultNumerator = r.hostMeterNum;
    base.defaultDenominator = r.hostMeterDen;
  }
}

void CloseSessionStep(void* context) { CloseSession(PluginOf(context)); }
void PublishStep(void* context) { PublishTempoMap(PluginOf(context)); }

void FinishedStep(void* context) {
  Plugin& p = PluginOf(context);
  Notify(p, &WindowNotices::redrawMultitrack);
  // The hook is optional and is skipped while unset.
  if (p.files.sendTrackPatches != nullptr) p.files.sendTrackPatches(p);
  p.host.sessionPresent = true;
}

// The now position is read once, so the whole import works from one value even if the position
// moves meanwhile.
MidiImportTarget ImportTarget(Plugin& p) {
  // The position thread moves the now position while playing (FollowPlayback).
  const uint32_t now = std::atomic_ref<uint32_t>(p.host.nowPosition).load(std::memory_order_relaxed);
  MidiImportTarget target{p.store, p.time, p.host.sequenceStartOffset, now, {}};
  target.host.context = &p;
  target.host.unlistedResolution = HostResolution;
  target.host.hostDefaults = HostDefaults;
  target.host.closeSession = CloseSessionStep;
  target.host.publishTempoMap = PublishStep;
  target.host.finished = FinishedStep;
  return target;
}

bool ChooseMidiFile(Plugin& p, const char* title, std::string& path) {
  FileDialogRequest request;
  request.title = title;
  request.filterIndex = kFilterMidi;
  request.defaultExtension = kMidiFileExtension;
  return RunMidiFileDialog(p, request, path);
}

}  // namespace

SessionLoadResult ImportMidiBytes(Plugin& p, const uint8_t* bytes, size_t size) {
  MergePendingTake(p);  // a take waiting for its merge belongs to the session replaced
  // Lasts until the function returns, after the import result has been computed. The target is
  // built inside it, so the now position is also read under the suspension.
  PlaybackSuspension suspended(p);
  MidiImportTarget target = ImportTarget(p);
  return ImportMidiBytes(target, bytes, size);
}

SessionLoadResult BlendMidiBytes(Plugin& p, const uint8_t* bytes, size_t size) {
  MergePendingTake(p);
  PlaybackSuspension suspended(p);
  MidiImportTarget target = ImportTarget(p);
  return BlendMidiBytes(target, bytes, size);
}

// The file is read completely before the merge and the suspension, so an unreadable file returns
// its error with the session and playback untouched.
SessionLoadResult ImportMidiPathQuietly(Plugin& p, const std::string& path, bool blend) {
  std::vector<uint8_t> bytes;
  const SessionLoadResult read = ReadMidiFile(path, bytes);
  if (read != SessionLoadResult::kOk) return read;
  return blend ? BlendMidiBytes(p, bytes.data(), bytes.size()) : ImportMidiBytes(p, bytes.data(), bytes.size());
}

int ImportMidiPath(Plugin& p, const std::string& path, bool blend) {
  const SessionLoadResult result = ImportMidiPathQuietly(p, path, blend);
  if (result == SessionLoadResult::kOk) return 0;
  ShowWarning(p, SessionLoadResultText(result));
  return 1;
}

void ImportMidiFile(Plugin& p) {
  // Without a file buffer the command ends silently, before any dialog opens.
  if (p.fileBuffer == nullptr) return;
  std::string path;
  if (!ChooseMidiFile(p, kImportMidiTitle, path)) return;
  ImportMidiPath(p, path, false);
}

void BlendMidiFile(Plugin& p) {
  if (p.fileBuffer == nullptr) return;
  std::string path;
  if (!ChooseMidiFile(p, kBlendMidiTitle, path)) return;
  ImportMidiPath(p, path, true);
}

// ---------------------------------------------------------------------------
// files/preferences.h

namespace {

// Nothing is copied back after ApplyPreferences or LoadPreferences, so their changes reach the
// plug-in through this bundle itself.
PreferenceSettings SettingsOf(Plugin& p) {
  return PreferenceSettings{p.prefs, p.engine.outputs, p.engine.inputs, p.patches.instrumentSetup};
}

}  // namespace

std::string PreferencesPath(const Plugin& p) { return PreferencesPath(p.platform); }

// Passes the members one by one because SettingsOf needs a Plugin that is not const.
void CapturePreferences(const Plugin& p, PreferenceValues& out) {
  CapturePreferences(p.prefs, p.engine.outputs, p.engine.inputs, p.patches.instrumentSetup, out);
}

void ApplyPreferences(Plugin& p, const PreferenceValues& v) {
  PreferenceSettings settings = SettingsOf(p);
  ApplyPreferences(settings, v);
}

// Returns 0 only when the values came from the file; every other outcome gives 1, without a
// message.
int LoadPreferences(Plugin& p) {
  PreferenceSettings settings = SettingsOf(p);
  const PreferencesRead read =
      LoadPreferences(settings, PreferencesPath(p), ModuleFolder(p.platform), p.patches.deviceCount);
  return read == PreferencesRead::kFromFile ? 0 : 1;
}

// Failing to create the file has its own text; all other failures share the writing message.
int SavePreferences(Plugin& p) {
  const FileResult result = SavePreferences(SettingsOf(p), PreferencesPath(p));
  if (result == FileResult::kCannotCreate) {
    ShowWarning(p, kPreferencesCreateFailedText);
    return 1;
  }
  if (result != FileResult::kOk) {
    ShowWarning(p, kTroubleWritingText);
    return 1;
  }
  ShowInformation(p, kPreferencesSavedText);
  return 0;
}

// Deletes only the file and returns 0 even if there was none. The settings in memory stay as they
// are, so a later SavePreferences writes them out again. Declining the question returns 1.
int ClearPreferences(Plugin& p) {
  if (!AskNotice(p, kClearPreferencesQuestion)) return 1;
  std::remove(PreferencesPath(p).c_str());
  return 0;
}

#include "files/session.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "files/file_dialogs.h"
#include "files/paths.h"
#include "files/tempo_bridge.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/store_edits.h"
#include "model/event_list.h"
#include "model/midi.h"
#include "model/track_defaults.h"
#include "timebase/host_tempo.h"

namespace {

constexpr const char* kOpenSessionTitle = "Open MidiTessarin File";
constexpr const char* kSessionExtension = ".edl_qvx";
// FxRecord offsets 312, 304, 300, 296, 292, 288 and 316 in file order, as
// indexes of the kept values (kept in offset order 288..304, 312, 316).
constexpr int kHostValueFileOrder[kHostSessionValueCount] = {5, 4, 3, 2, 1, 0, 6};

void ZeroFillCopy(char* field, size_t width, const char* text) {
  std::memset(field, 0, width);
  const size_t n = strnlen(text, width - 1);
  std::memcpy(field, text, n);
}

// After a successful load: the redraws, then every track's bank and program
// to its output.
void RedrawAfterLoad(Plugin& p) {
  Notify(p, &WindowNotices::redrawMultitrack);
  Notify(p, &WindowNotices::refreshTempoReadout);
  if (p.files.sendTrackPatches != nullptr) p.files.sendTrackPatches(p);
}

SessionLoadResult FromFileResult(FileResult r) {
  switch (r) {
    case FileResult::kOk: return SessionLoadResult::kOk;
    case FileResult::kCannotOpen: return SessionLoadResult::kOpen;
    case FileResult::kTooLarge: return SessionLoadResult::kAllocation;
    case FileResult::kCannotRead:
    case FileResult::kCannotCreate:
    case FileResult::kCannotWrite: return SessionLoadResult::kRead;
  }
  return SessionLoadResult::kRead;
}

// Makes every track array and the marker list able to hold what the image
// brings, before anything is replaced. Growth keeps contents, so a failure
// here leaves the session as it was.
bool ReserveFor(Plugin& p, const SessionImage& s) {
  for (int t = 0; t < kTrackCount; ++t) {
    const auto needed = static_cast<uint32_t>(s.EventCount(t));
    if (needed > 0 && EnsureCapacity(p.store, kListTrack, needed + 1, t, -1) != 0) return false;
  }
  const auto markers = static_cast<uint32_t>(s.markers.size());
  return EnsureCapacity(p.store, kListMarkers, markers + 1, -1, -1) == 0;
}

// Track t's events of a decoded image copied to `out` as CopyImageEvents
// copies them (the temporary flag cleared), in one walk that also checks
// whether the notes are already paired: every note-on finds its note silent
// and every note-off finds it sounding. For such a track the note-pair
// repair would change nothing but give each note-off its note-on's flags,
// which is done here on the way, and the track needs no repair. Returns
// false from the first event the repair has to treat on; the note-offs
// before it hold what the repair's own walk gives them anyway.
bool CopyEventsTakingPairs(const SessionImage& image, int t, SeqEvent* out) {
  const auto n = static_cast<uint32_t>(image.EventCount(t));
  const auto* from = image.sourceCount[t] != 0 ? image.source + image.sourceEvents[t]
                                               : reinterpret_cast<const uint8_t*>(image.events[t].data());
  bool paired = true;
  bool sounding[kNoteCount] = {};
  uint8_t flags[kNoteCount] = {};
  for (uint32_t i = 0; i < n; ++i) {
    SeqEvent e;
    std::memcpy(&e, from + static_cast<size_t>(i) * sizeof(SeqEvent), sizeof e);
    e.flags &= static_cast<uint8_t>(~kFlagTemporary);
    if (paired) {
      const uint8_t note = e.data1 & 0x7F;
      if (IsNoteOn(e)) {
        paired = !sounding[note];
        sounding[note] = true;
        flags[note] = e.flags;
      } else if (IsNoteOff(e)) {
        paired = sounding[note];
        if (paired) e.flags = flags[note];
        sounding[note] = false;
        flags[note] = 0;
      }
    }
    out[i] = e;
  }
  return paired;
}

void CountStore(const Plugin& p, SessionCounts& c) {
  c = SessionCounts();
  const TrackSettings& t = p.store.settings;
  for (int i = 0; i < kTrackCount; ++i) {
    const EventArray& a = p.store.tracks[i];
    c.events[i] = a.events != nullptr ? a.count : 0;
    if (t.name[i][0] != '\0') ++c.namedTracks;
    if (t.instrumentName[i][0] != '\0') ++c.instrumentNamedTracks;
  }
  c.markers = p.store.markers.items != nullptr ? p.store.markers.count : 0;
  c.tempoRows = kTempoRowLimit;
  c.binEntries = kBinLimit - 1;
}

// The save without its message. A session the reader would refuse is not
// written at all, and the file at `path` stays as it was.
SaveResult WriteSession(Plugin& p, const std::string& path, FileResult& write) {
  write = FileResult::kOk;
  try {
    SessionCounts counts;
    CountStore(p, counts);
    if (!SessionCountsFit(counts)) return SaveResult::kTooLarge;
    auto image = std::make_unique<SessionImage>();
    CaptureSession(p, *image);
    const std::vector<uint8_t> bytes = EncodeSession(*image);
    image.reset();
    write = WriteFileAtomically(path, bytes.data(), bytes.size());
    return write == FileResult::kOk ? SaveResult::kOk : SaveResult::kWrite;
  } catch (const std::bad_alloc&) {
    return SaveResult::kAllocation;
  }
}

const char* SaveResultText(SaveResult r, FileResult write) {
  switch (r) {
    case SaveResult::kOk: return "";
    case SaveResult::kAllocation: return kAllocationTroubleText;
    case SaveResult::kTooLarge: return kTroubleWritingText;
    case SaveResult::kWrite: return FileResultText(write);
  }
  return kTroubleWritingText;
}

}  // namespace

int SaveSession(Plugin& p, const std::string& path) {
  const std::string previous = p.files.sessionPath;
  p.files.sessionPath = path;
  FileResult write = FileResult::kOk;
  const SaveResult result = WriteSession(p, path, write);
  if (result != SaveResult::kOk || p.files.restorePath) p.files.sessionPath = previous;
  Notify(p, &WindowNotices::redrawMultitrack);
  if (result != SaveResult::kOk) {
    ShowWarning(p, SaveResultText(result, write));
    return 1;
  }
  return 0;
}

SaveResult SaveSessionQuietly(Plugin& p, const std::string& path) {
  FileResult write;
  return WriteSession(p, path, write);
}

SessionLoadResult LoadSessionQuietly(Plugin& p, const std::string& path) {
  try {
    std::vector<uint8_t> bytes;
    const FileResult read = ReadWholeFile(path, kMaxSessionFileBytes, bytes);
    if (read != FileResult::kOk) return FromFileResult(read);
    auto image = std::make_unique<SessionImage>();
    // The events stay in the file's bytes until they are copied into the
    // tracks.
    if (DecodeSession(bytes.data(), bytes.size(), *image, false) != SessionError::kOk)
      return SessionLoadResult::kFormat;
    const std::string previous = p.files.sessionPath;
    const SessionLoadResult applied = ApplySession(p, *image);
    if (applied != SessionLoadResult::kOk) return applied;
    p.files.sessionPath = p.files.hostContext ? previous : path;
    return SessionLoadResult::kOk;
  } catch (const std::bad_alloc&) {
    // Everything up to the apply is staged, and the apply reserves before it
    // replaces anything.
    return SessionLoadResult::kAllocation;
  }
}

const char* SessionLoadResultText(SessionLoadResult result) {
  switch (result) {
    case SessionLoadResult::kOk: return "";
    case SessionLoadResult::kOpen: return kTroubleOpeningText;
    case SessionLoadResult::kRead: return kTroubleReadingText;
    case SessionLoadResult::kFormat: return kIncorrectFormatText;
    case SessionLoadResult::kAllocation: return kAllocationTroubleText;
  }
  return kTroubleReadingText;
}

void ClearSession(Plugin& p, bool keepSettings) {
  ClearAllEvents(p.store);
  ViewState& view = p.view;
  p.edit.clipboard.operatedStart = p.edit.clipboard.operatedEnd = 0;
  // The active note and the selection named events of the old session.
  p.edit.activeNote = ActiveNote{};
  p.edit.selectionRow = -1;
  ++p.edit.sessionGeneration;
  if (keepSettings || p.files.hostContext) return;
  p.files.sessionPath.clear();
  TrackSettings& s = p.store.settings;
  std::memset(s.name, 0, sizeof s.name);
  std::memset(s.instrumentName, 0, sizeof s.instrumentName);
  for (int t = 0; t < kTrackCount; ++t) {
    s.disabled[t] = 0;
    s.velocityScale[t] = kDefaultVelocityScale;
    s.volume[t] = kDefaultTrackVolume;
    s.lowNote[t] = kDefaultLowNote;
    s.noteSpan[t] = kDefaultNoteSpan;
    s.program[t] = kNoProgram;
    s.bank[t] = kNoBank;
    s.outputPort[t] = 0;
    s.channel[t] = kNoChannel;
    s.recordInput[t] = kNotArmed;
  }
  PanelFollowsClearedSession(view.panel, s.muteCount, s.soloCount);
  p.view.range = MarkedRange();
  p.host.sequenceStartOffset = 0;
  ResetTempoMap(p);
  Notify(p, &WindowNotices::redrawMultitrack);
  p.store.currentRow = kNoRow;
  view.clickTrack = -1;
}

void CaptureSession(const Plugin& p, SessionImage& s) {
  s = SessionImage();
  const ViewState& view = p.view;
  const TrackSettings& t = p.store.settings;
  s.homeLocateMode = view.homeLocateMode;
  s.sequenceStartOffset = p.host.sequenceStartOffset;
  s.rangeStart = p.view.range.start;
  s.rangeEnd = p.view.range.end;
  s.clickTrackPlusOne = IsValidTrack(view.clickTrack) ? static_cast<uint32_t>(view.clickTrack + 1) : 0;
  s.markedRowPlusOne = IsValidTrack(p.view.range.row) ? static_cast<uint32_t>(p.view.range.row + 1) : 0;
  s.rangePair[0] = p.edit.clipboard.operatedStart;
  s.rangePair[1] = p.edit.clipboard.operatedEnd;

  CaptureTempoRows(p, s.tempoRows);
  s.sampleRate = p.time.base.sampleRate;
  s.tempo = s.tempoRows.empty() ? DefaultTempo(p) : s.tempoRows[0].tempo;
  s.ticksPerQuarter = p.time.base.ticksPerQuarter;
  s.numerator = s.tempoRows.empty() ? DefaultNumerator(p) : s.tempoRows[0].numerator;
  s.denominator = s.tempoRows.empty() ? DefaultDenominator(p) : s.tempoRows[0].denominator;
  for (int i = 0; i < kHostSessionValueCount; ++i) s.hostSessionValues[i] = p.host.hostSessionValues[kHostValueFileOrder[i]];

  for (int i = 0; i < kTrackCount; ++i) {
    s.rowOrder[i] = p.store.rowOrder[i];
    s.noteSpan[i] = t.noteSpan[i];
    s.lowNote[i] = t.lowNote[i];
    s.channel[i] = t.channel[i];
    s.outputPort[i] = t.outputPort[i];
    s.bank[i] = t.bank[i];
    s.program[i] = t.program[i];
    // Only what precedes the NUL is written; the rest of the field is zero.
    ZeroFillCopy(s.name[i], 64, t.name[i]);
    ZeroFillCopy(s.instrumentName[i], 128, t.instrumentName[i]);
    s.volume[i] = t.volume[i];
    s.velocityScale[i] = t.velocityScale[i];
    s.muteCount[i] = SavedMuteCount(view.panel, view.muteAll, i, t.muteCount[i]);
    s.disabled[i] = t.disabled[i];
    const EventArray& a = p.store.tracks[i];
    if (a.events != nullptr && a.count > 0) s.events[i].assign(a.events, a.events + a.count);
  }
  const RecordArray<Marker>& m = p.store.markers;
  if (m.items != nullptr && m.count > 0) s.markers.assign(m.items, m.items + m.count);
  for (Marker& marker : s.markers) {
    const std::string text(marker.text, strnlen(marker.text, sizeof marker.text - 1));
    ZeroFillCopy(marker.text, sizeof marker.text, text.c_str());
  }
  s.hasVolumeAndVelocity = s.hasMute = s.hasDisabled = s.hasBin = true;
  s.bin = view.bin;
  if (s.bin.size() > kBinLimit - 1) s.bin.resize(kBinLimit - 1);
}

SessionLoadResult ApplySession(Plugin& p, const SessionImage& s) {
  if (!ReserveFor(p, s)) return SessionLoadResult::kAllocation;
  const bool hostContext = p.files.hostContext;
  ClearSession(p, hostContext);

  ViewState& view = p.view;
  p.host.sequenceStartOffset = s.sequenceStartOffset;
  if (s.clickTrackPlusOne != 0) view.clickTrack = static_cast<int32_t>(s.clickTrackPlusOne) - 1;
  if (hostContext) {
    p.view.range.start = s.rangeStart;
    p.view.range.end = s.rangeEnd;
    if (s.markedRowPlusOne != 0) p.view.range.row = static_cast<int32_t>(s.markedRowPlusOne) - 1;
    p.edit.clipboard.operatedStart = s.rangePair[0];
    p.edit.clipboard.operatedEnd = s.rangePair[1];
  }
  InstallSessionTimeBase(p, s.sampleRate, s.ticksPerQuarter, s.tempo, s.numerator, s.denominator);
  for (int i = 0; i < kHostSessionValueCount; ++i) p.host.hostSessionValues[kHostValueFileOrder[i]] = s.hostSessionValues[i];

  TrackSettings& t = p.store.settings;
  bool needsRepair[kTrackCount] = {};
  for (int i = 0; i < kTrackCount; ++i) {
    p.store.rowOrder[i] = s.rowOrder[i];
    t.noteSpan[i] = s.noteSpan[i];
    t.lowNote[i] = s.lowNote[i];
    t.channel[i] = s.channel[i];
    t.outputPort[i] = s.outputPort[i];
    t.bank[i] = s.bank[i];
    t.program[i] = s.program[i];
    if (s.name[i][0] != '\0') std::memcpy(t.name[i], s.name[i], 64);
    if (s.instrumentName[i][0] != '\0') std::memcpy(t.instrumentName[i], s.instrumentName[i], 128);
    EventArray& a = p.store.tracks[i];
    const auto n = static_cast<uint32_t>(s.EventCount(i));
    if (s.sourceCount[i] != 0 && s.sourcePaired[i]) {
      std::memcpy(a.events, s.source + s.sourceEvents[i], static_cast<size_t>(n) * sizeof(SeqEvent));
    } else {
      needsRepair[i] = !CopyEventsTakingPairs(s, i, a.events);
    }
    a.events[n] = kEndMarker;
    a.count = n;
  }
  RecordArray<Marker>& markers = p.store.markers;
  const auto markerCount = static_cast<uint32_t>(s.markers.size());
  if (markerCount > 0) std::memcpy(markers.items, s.markers.data(), markerCount * sizeof(Marker));
  std::memset(&markers.items[markerCount], 0xFF, sizeof(Marker));
  markers.count = markerCount;
  InstallTempoRows(p, s.tempoRows);

  if (s.hasVolumeAndVelocity) {
    std::memcpy(t.volume, s.volume, sizeof t.volume);
    std::memcpy(t.velocityScale, s.velocityScale, sizeof t.velocityScale);
  }
  if (s.hasMute) {
    for (int i = 0; i < kTrackCount; ++i) t.muteCount[i] = LoadedMuteCount(view.panel, view.muteAll, i, s.muteCount[i]);
  }
  if (s.hasDisabled) std::memcpy(t.disabled, s.disabled, sizeof t.disabled);
  if (s.hasBin && !s.bin.empty() && !view.binLocked) {
    // Only entries that name a patch of the current list are kept.
    view.bin.clear();
    for (uint32_t entry : s.bin)
      if (entry < p.store.patches.count) view.bin.push_back(entry);
  }

  // The decode left every track in sample order. Valid files are already
  // paired; a damaged track is repaired in every context, so playback never
  // meets a note without its end.
  for (int i = 0; i < kTrackCount; ++i)
    if (needsRepair[i]) RepairNotePairs(p, i);
  if (!hostContext) p.edit.clipboard.operatedStart = p.edit.clipboard.operatedEnd = 0;
  return SessionLoadResult::kOk;
}

int LoadSession(Plugin& p, const std::string& path) {
  p.files.sessionPlace.folder = FolderOf(path);
  const SessionLoadResult result = LoadSessionQuietly(p, path);
  if (result != SessionLoadResult::kOk) {
    ShowWarning(p, SessionLoadResultText(result));
    return 1;
  }
  RedrawAfterLoad(p);
  return 0;
}

int OpenSessionFile(Plugin& p) {
  FileDialogRequest request;
  request.title = kOpenSessionTitle;
  request.filterIndex = kFilterSession;
  request.defaultExtension = kSessionExtension;
  std::string path;
  if (!RunFileDialog(p, request, p.files.sessionPlace, path)) return 1;
  Notify(p, &WindowNotices::repaintAll);
  if (LoadSession(p, path) != 0) return 1;
  FinishTempoMapFromFile(p);
  p.host.sessionPresent = true;
  return 0;
}

void CloseSession(Plugin& p) {
  p.host.sessionPresent = false;
  ClearSession(p, false);
}

bool ParsePresetBlock(const uint8_t* block, uint32_t blockSize, const char* projectPath, std::string& path,
                      bool& windowVisible) {
  path.clear();
  windowVisible = false;
  if (block == nullptr || blockSize < kPresetBlockPathOffset + 1) return false;
  if (std::memcmp(block, kPresetBlockMagic, kPresetBlockMagicBytes) != 0) return false;
  windowVisible = block[32] != 0;
  // The stored path ends with a NUL within 260 characters and inside the block.
  const uint32_t pathRoom = blockSize - kPresetBlockPathOffset;
  const uint32_t scan = pathRoom < kPresetBlockPathChars + 1 ? pathRoom : kPresetBlockPathChars + 1;
  const auto* stored = reinterpret_cast<const char*>(block + kPresetBlockPathOffset);
  const size_t storedLength = strnlen(stored, scan);
  if (storedLength >= scan || projectPath == nullptr || projectPath[0] == '\0') return true;
  // The session file is looked for beside the project, wherever the project
  // now lies; the stored name loses any folder part.
  std::string name = NameOf(std::string(stored, storedLength));
  // A separator before the name's first character is not cut by NameOf;
  // "." and ".." name no file.
  while (!name.empty() && IsFolderSeparator(name.front())) name.erase(0, 1);
  if (name == "." || name == "..") name.clear();
  if (name.empty() || !JoinPath(FolderOf(projectPath), name, path)) path.clear();
  return true;
}

int LoadPresetBlock(Plugin& p, const uint8_t* block, const char* projectPath, bool hostContext, uint32_t blockSize) {
  std::string path;
  bool visible = false;
  if (!ParsePresetBlock(block, blockSize, projectPath, path, visible)) return 1;
  const bool located = !path.empty();
  const bool savedContext = p.files.hostContext;
  p.files.hostContext = hostContext;
  int result = 1;
  if (located) {
    result = LoadSession(p, path);
  } else {
    ShowWarning(p, kTroubleOpeningText);
  }
  p.files.hostContext = savedContext;
  if (result == 0) {
    p.time.sessionHandedOver = true;
    p.host.sessionPresent = true;
  } else {
    p.host.sessionPresent = false;
  }
  if (visible) Notify(p, &WindowNotices::showPlugin);
  return 0;
}

uint32_t SavePresetBlock(Plugin& p, uint8_t* buffer, const char* projectPath, bool restorePath) {
  if (buffer == nullptr || !p.host.sessionPresent || projectPath == nullptr || projectPath[0] == '\0') return 0;
  std::string path;
  if (!ProjectSessionPath(projectPath, path)) {
    ShowWarning(p, kTroubleCreatingText);
    return 0;
  }
  std::memset(buffer, 0, kPresetBlockPathOffset);
  std::memcpy(buffer, kPresetBlockMagic, kPresetBlockMagicBytes);
  buffer[32] = p.view.mainVisible ? 1 : 0;
  std::memcpy(buffer + kPresetBlockPathOffset, path.c_str(), path.size() + 1);

  const bool savedRestore = p.files.restorePath;
  p.files.restorePath = restorePath;
  // When the write fails the old file stays, so the block still names a
  // whole session.
  SaveSession(p, path);
  p.files.restorePath = savedRestore;
  return kPresetBlockPathOffset + 1 + static_cast<uint32_t>(path.size());
}

void SessionFileName(Plugin& p, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (!p.host.sessionPresent) return;
  std::string name = p.files.sessionPath;
  if (name.empty()) {
    const char* project = AskHostProjectPath(p);
    if (project == nullptr || !ProjectSessionPath(project, name)) return;
  }
  if (name.size() + 1 > size) return;
  std::memcpy(out, name.c_str(), name.size() + 1);
}

// The note editor, select mode and the pencil driven through qelhost.exe with
// real mouse input: the bars' places come from the row geometry (the same
// arithmetic the window draws with, checked here against the window's
// pixels), every gesture is one undo point and one service 23, and the saved
// session shows what changed.
//
// The session: track 1 (row 1) holds four quarter notes 60, 62, 64 and 67 on
// beats 1, 3, 5 and 7 (ticks 0, 960, 1920, 2880; 480 ticks a quarter note,
// 120 BPM at 44100 Hz: 22050 samples a quarter note); track 2 (row 2) one
// note 70 at tick 480 that never ends. The view is zoomed to 256 samples a
// pixel (numeric pad 5), so the note area starts at sample 0 on its left
// edge.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/session.h"
#include "files/session_format.h"
#include "host/plugin.h"
#include "model/track_store.h"
#include "qelhost_harness.h"
#include "timebase/tempo_refresh.h"
#include "ui/multitrack_model.h"
#include "ui/note_editor_model.h"
#include "ui/skin_layout.h"

namespace {

constexpr const char* kMt = "MIDI_TESSARIN_MULTITRACK";
constexpr uint32_t kQuarter = 22050;  // samples of 480 ticks at 120 BPM, 44100 Hz
constexpr uint32_t kZoom = 256;       // numeric pad 5

std::string SessionBytes() {
  auto p = std::make_unique<Plugin>();
  SetTrackDefaults(p->store);
  AllocateTrackStore(p->store);
  TrackSettings& s = p->store.settings;
  for (int t = 0; t < 2; ++t) {
    s.channel[t] = t;
    s.outputPort[t] = t;
    std::snprintf(s.name[t], 64, "Track %d", t + 1);
  }
  const uint8_t notes[4] = {60, 62, 64, 67};
  for (uint32_t k = 0; k < 4; ++k) {
    AppendEvent(p->store, 0, SeqEvent{kEventKind, 0, k * 960, 0x90, notes[k], 100, 0});
    AppendEvent(p->store, 0, SeqEvent{kEventKind, 0, k * 960 + 480, 0x80, notes[k], 64, 0});
  }
  AppendEvent(p->store, 1, SeqEvent{kEventKind, 0, 480, 0x90, 70, 90, 0});
  RebuildAndRefresh(*p);
  SessionImage image;
  CaptureSession(*p, image);
  const std::vector<uint8_t> bytes = EncodeSession(image);
  FreeTrackStore(p->store);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<SeqEvent> SavedEvents(const QelhostRun& run, const std::string& name, int track) {
  const std::string bytes = ReadWorkFile(run, name);
  SessionImage image;
  if (DecodeSession(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image) != SessionError::kOk)
    return {};
  return std::vector<SeqEvent>(image.events[track].begin(), image.events[track].end());
}

QelhostOptions Options() {
  QelhostOptions o;
  o.files = {{"song.edl_qvx", SessionBytes()}, {"song.edl", PresetBlock("C:\\elsewhere\\song.edl_qvx")}};
  return o;
}

// The multitrack window as it opens (978 x 474 client, rows of 60).
MultitrackLayout Layout() { return LayOutMultitrack(DeriveSkinLayout(SkinSizes{}), Size{978, 474}, 60); }

uint32_t SampleAt(int32_t x) { return static_cast<uint32_t>(x - Layout().trackAreaLeft) * kZoom; }

// The bottom row of a note's bar on screen row `row`.
int32_t BarY(int32_t row, int32_t note) {
  const MultitrackLayout l = Layout();
  RowPitch r;
  r.rowTop = RowTopY(l, row);
  r.rowHeight = l.rowHeightPx;
  const BarSpan b = BarOfNote(r, note);
  return b.bottom;
}

std::string Point(int32_t x, int32_t y) { return std::to_string(x) + " " + std::to_string(y); }

// The script's opening: the session loaded, the plug-in and the multitrack
// window shown, zoomed in, the window active and row `row` current.
std::string Opening(const std::string& hostGrid, int32_t row) {
  const int32_t y = RowTopY(Layout(), row) + 2;
  return "host version=31 rate=44100 tempo=120.000 meter=4/4 ppq=480" + hostGrid +
         "\nload\nload-project song.edl\ncmd 6\nmenu 40008\nwindow " + kMt + "\nkey NUMPAD5\n" +
         // The first click activates the window, the second makes the row current.
         "click " + kMt + " " + Point(960, y) + "\nclick " + kMt + " " + Point(960, y) + "\n";
}

// Undo labels and service 23s in log order: each undo point is followed by
// exactly one service 23 before the next undo point.
void ExpectOneChangePerUndo(const QelhostRun& run, const std::vector<std::string>& labels) {
  std::vector<std::string> undo;
  int changes = 0;
  std::vector<int> perUndo;
  for (const std::string& line : run.log) {
    if (line.rfind("undo ", 0) == 0) {
      undo.push_back(line.substr(5));
      perUndo.push_back(0);
    } else if (line == "svc 23 0") {
      ++changes;
      if (!perUndo.empty()) ++perUndo.back();
    }
  }
  std::vector<std::string> quoted;
  for (const std::string& l : labels) quoted.push_back(Quoted(l));
  EXPECT_EQ(undo, quoted) << Describe(run);
  EXPECT_EQ(changes, static_cast<int>(labels.size())) << Describe(run);
  for (size_t i = 0; i < perUndo.size(); ++i) EXPECT_EQ(perUndo[i], 1) << "after " << undo[i];
}

bool HasNote(const std::vector<SeqEvent>& events, uint8_t status, uint8_t note, uint32_t sample) {
  for (const SeqEvent& e : events)
    if (e.status == status && e.data1 == note && e.sample == sample) return true;
  return false;
}

TEST(NoteEditorWindow, ClickDeleteMoveCopyAndEdgeDragEachTakeOneUndoPoint) {
  const int32_t y60 = BarY(0, 60), y62 = BarY(0, 62), y64 = BarY(0, 64), y67 = BarY(0, 67);
  const int32_t y70 = BarY(1, 70);
  std::string script = Opening(" grid=480", 0);
  // Note 60 (samples 0 .. 22050): a click makes it active; its bar turns
  // white (the pixel left of the now line, which the click put at x 280).
  script += "click " + std::string(kMt) + " " + Point(280, y60) + "\n";
  script += "pixel " + std::string(kMt) + " " + Point(260, y60) + "\n";
  script += "save-project clicked.edl\n";
  script += "key Delete\n";
  // Note 62 (44100 .. 66150): active, then a Shift drag (time only) to x
  // 530, sample 74240, which the host's quarter-note grid snaps to 66150.
  script += "click " + std::string(kMt) + " " + Point(440, y62) + "\n";
  script += "drag " + std::string(kMt) + " " + Point(450, y62) + " " + Point(530, y62 - 30) + " shift\n";
  // Note 64 (88200 .. 110250): a Shift drag to x 700 (117760, snapped to
  // 110250) with a right click before the release copies it.
  script += "click " + std::string(kMt) + " " + Point(610, y64) + "\n";
  script += "drag " + std::string(kMt) + " " + Point(620, y64) + " " + Point(700, y64) + " shift right-click\n";
  // Note 67 (132300 .. 154350), clicked at x 810 (now 145920): the end is
  // nearer; an Alt drag to x 900 makes the note end at 168960. (Each drag
  // starts away from the click before it, which would make a double click.)
  script += "click " + std::string(kMt) + " " + Point(810, y67) + "\n";
  script += "drag " + std::string(kMt) + " " + Point(820, y67) + " " + Point(900, y67) + " alt\n";
  // The hanging note 70 of row 2: making the row current, then a click on
  // the note, changes no event.
  script += "click " + std::string(kMt) + " " + Point(400, y70) + "\n";
  script += "click " + std::string(kMt) + " " + Point(400, y70) + "\n";
  script += "save-project saved.edl\nunload\n";
  const QelhostRun run = RunQelhost(script, Options());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const WindowLine w = WindowLineOf(run, kMt);
  ASSERT_TRUE(w.found) << Describe(run);
  ASSERT_EQ(w.clientWidth, 978);
  ASSERT_EQ(w.clientHeight, 474);

  EXPECT_EQ(PixelOf(run, kMt, 260, y60), 0xFFFFFF) << Describe(run);
  const std::vector<SeqEvent> clicked = SavedEvents(run, "clicked.edl_qvx", 0);
  ASSERT_EQ(clicked.size(), 8u);
  EXPECT_EQ(clicked[0].flags, kFlagActiveNote);  // the active note's two events
  EXPECT_EQ(clicked[1].flags, kFlagActiveNote);

  ExpectOneChangePerUndo(run, {"_QVX-Delete-Note", "_QVX-Move-Note", "_QVX-Copy-Note", "_QVX-Change-Note-Duration"});
  EXPECT_TRUE(HasLine(run, "snap " + std::to_string(SampleAt(530)) + " -> " + std::to_string(3 * kQuarter)))
      << Describe(run);

  const std::vector<SeqEvent> t1 = SavedEvents(run, "saved.edl_qvx", 0);
  EXPECT_FALSE(HasNote(t1, 0x90, 60, 0)) << "the deleted note";
  EXPECT_TRUE(HasNote(t1, 0x90, 62, 3 * kQuarter));
  EXPECT_TRUE(HasNote(t1, 0x80, 62, 4 * kQuarter));
  EXPECT_FALSE(HasNote(t1, 0x90, 62, 2 * kQuarter)) << "moved, not copied";
  EXPECT_TRUE(HasNote(t1, 0x90, 64, 4 * kQuarter)) << "the original stays";
  EXPECT_TRUE(HasNote(t1, 0x90, 64, 5 * kQuarter)) << "the copy";
  EXPECT_TRUE(HasNote(t1, 0x80, 64, 6 * kQuarter));
  EXPECT_TRUE(HasNote(t1, 0x90, 67, 6 * kQuarter));
  EXPECT_TRUE(HasNote(t1, 0x80, 67, SampleAt(900))) << Describe(run);
  EXPECT_EQ(t1.size(), 8u);  // 4 notes - 1 deleted + 1 copied
  const std::vector<SeqEvent> t2 = SavedEvents(run, "saved.edl_qvx", 1);
  ASSERT_EQ(t2.size(), 1u) << "a click on a hanging note inserts nothing";
  EXPECT_EQ(t2[0].status, 0x90);
  EXPECT_EQ(t2[0].sample, kQuarter);
}

TEST(NoteEditorWindow, ARubberBandMarksExactlyTheNotesInsideItAndDeleteRemovesThem) {
  const int32_t y60 = BarY(0, 60), y67 = BarY(0, 67);
  std::string script = Opening("", 0);
  script += "key S\n";
  // From x 400 (40960) at the bar of 67 to x 680 (112640) at the bar of 60:
  // the notes 62 and 64 start inside, 60 and 67 outside.
  script += "drag " + std::string(kMt) + " " + Point(400, y67) + " " + Point(680, y60) + "\n";
  // A second plain band over 62 alone leaves 64 marked.
  script += "drag " + std::string(kMt) + " " + Point(400, y67) + " " + Point(500, y60) + "\n";
  script += "save-project banded.edl\n";
  script += "key Delete\n";
  script += "save-project deleted.edl\nunload\n";
  const QelhostRun run = RunQelhost(script, Options());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::vector<SeqEvent> banded = SavedEvents(run, "banded.edl_qvx", 0);
  ASSERT_EQ(banded.size(), 8u) << Describe(run);
  std::vector<int> flags;
  for (const SeqEvent& e : banded) flags.push_back(e.flags);
  // In sample order: 60 on, 60 off, 62 on, 62 off, 64 on, 64 off, 67 on,
  // 67 off. The first note the band met became the active note.
  EXPECT_EQ(flags, (std::vector<int>{0, 0, kFlagActiveNote, kFlagActiveNote, kFlagSelected, kFlagSelected, 0, 0}));
  ExpectOneChangePerUndo(run, {"_QVX-Delete-Notes"});
  const std::vector<SeqEvent> deleted = SavedEvents(run, "deleted.edl_qvx", 0);
  ASSERT_EQ(deleted.size(), 4u);
  EXPECT_TRUE(HasNote(deleted, 0x90, 60, 0));
  EXPECT_TRUE(HasNote(deleted, 0x90, 67, 6 * kQuarter));
}

TEST(NoteEditorWindow, APencilStrokeWritesVolumeEventsAtTheChosenDensity) {
  const int32_t top = RowTopY(Layout(), 0);
  const int32_t y = top + 30;
  std::string script = Opening("", 0);
  // The controller view on (its panel button), then the pencil's Volume mode
  // from the button's right-click menu.
  const Rect button = ShiftRect(kPanelRects[kPanelControllerView], 0, 20);
  const std::string at = Point((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  script += "click " + std::string(kMt) + " " + at + "\n";
  script += "popup-pick \"Pencil Drawing Mode - Volume\"\n";
  script += "click " + std::string(kMt) + " " + at + " right\n";
  // From x 250 to x 450 in eight moves of 25 pixels (6400 samples); the
  // density of 120 ticks is 5512.5 samples (21.5 pixels): every move adds a
  // point, nine with the press.
  script += "drag " + std::string(kMt) + " " + Point(250, y) + " " + Point(450, y) + " steps=8\n";
  // The second point's line, drawn in the volume colour from the baseline
  // (6 above the row's bottom) up to 16 + 49 × 100 / 355 above the bottom.
  script += "pixel " + std::string(kMt) + " " + Point(275, top + 50) + "\n";
  script += "pixel " + std::string(kMt) + " " + Point(275, top + 30) + "\n";
  script += "save-project saved.edl\nunload\n";
  const QelhostRun run = RunQelhost(script, Options());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  ExpectOneChangePerUndo(run, {"_QVX-Pencil-Draw"});
  std::vector<SeqEvent> volume;
  for (const SeqEvent& e : SavedEvents(run, "saved.edl_qvx", 0))
    if (e.status == 0xB0 && e.data1 == 7) volume.push_back(e);
  // The value at y: (12800 / (60 - 24)) × (top + 60 - 16 - y) / 100 = 355 × 14 / 100.
  std::vector<uint32_t> samples;
  for (const SeqEvent& e : volume) {
    samples.push_back(e.sample);
    EXPECT_EQ(e.data2, 49);
  }
  std::vector<uint32_t> expected;
  for (int32_t x = 250; x <= 450; x += 25) expected.push_back(SampleAt(x));
  EXPECT_EQ(samples, expected) << Describe(run);
  EXPECT_EQ(PixelOf(run, kMt, 275, top + 50), 0xF0F000) << Describe(run);
  EXPECT_NE(PixelOf(run, kMt, 275, top + 30), 0xF0F000) << "above the line's top";
}

}  // namespace

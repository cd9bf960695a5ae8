// The control panel's note read-outs clicked in the reference host: each
// opens its menu at the mouse, the item picked (and the value menu or the
// host's prompt after it) changes the active note, and the saved session
// shows the change.
//
// The session: track 1 holds note 60 over ticks 0..480 and note 64 over
// 960..1440 (480 ticks a quarter note, 120 BPM at 44100 Hz: 22050 samples a
// quarter), velocities 100 and 64. The view is zoomed to 256 samples a
// pixel (numeric pad 5). Panel points are the panel's rectangles shifted
// down by the 20-pixel title bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/preferences.h"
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
constexpr int32_t kTitle = 20;

std::string SessionBytes() {
  auto p = std::make_unique<Plugin>();
  SetTrackDefaults(p->store);
  AllocateTrackStore(p->store);
  TrackSettings& s = p->store.settings;
  s.channel[0] = 0;
  s.outputPort[0] = 0;
  std::snprintf(s.name[0], 64, "Track 1");
  const uint8_t notes[2] = {60, 64};
  for (uint32_t k = 0; k < 2; ++k) {
    AppendEvent(p->store, 0, SeqEvent{kEventKind, 0, k * 960, 0x90, notes[k], 100, 0});
    AppendEvent(p->store, 0, SeqEvent{kEventKind, 0, k * 960 + 480, 0x80, notes[k], 64, 0});
  }
  RebuildAndRefresh(*p);
  SessionImage image;
  CaptureSession(*p, image);
  const std::vector<uint8_t> bytes = EncodeSession(image);
  FreeTrackStore(p->store);
  return std::string(bytes.begin(), bytes.end());
}

QelhostOptions Options() {
  QelhostOptions o;
  o.files = {{"song.edl_qvx", SessionBytes()}, {"song.edl", PresetBlock("C:\\elsewhere\\song.edl_qvx")}};
  return o;
}

std::vector<SeqEvent> SavedEvents(const QelhostRun& run, const std::string& name) {
  const std::string bytes = ReadWorkFile(run, name);
  SessionImage image;
  if (DecodeSession(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image) != SessionError::kOk)
    return {};
  return std::vector<SeqEvent>(image.events[0].begin(), image.events[0].end());
}

MultitrackLayout Layout() { return LayOutMultitrack(DeriveSkinLayout(SkinSizes{}), Size{978, 474}, 60); }

std::string At(int32_t x, int32_t y) { return std::to_string(x) + " " + std::to_string(y); }

// The middle of a panel control, in client coordinates.
std::string Middle(int32_t control) {
  const Rect& r = kPanelRects[static_cast<size_t>(control)];
  return At((r.left + r.right) / 2, (r.top + r.bottom) / 2 + kTitle);
}

// The bottom row of note `note`'s bar on screen row 0.
int32_t BarY(int32_t note) {
  const MultitrackLayout l = Layout();
  RowPitch r;
  r.rowTop = RowTopY(l, 0);
  r.rowHeight = l.rowHeightPx;
  return BarOfNote(r, note).bottom;
}

// The session loaded, the multitrack window shown and zoomed in, row 0
// current and note 60 (x 280 is sample 0 .. 22050 at this zoom) active.
std::string Opening() {
  const int32_t y = RowTopY(Layout(), 0) + 2;
  return std::string("host version=31 rate=44100 tempo=120.000 meter=4/4 ppq=480\nload\nload-project song.edl\n") +
         "cmd 6\nmenu 40008\nwindow " + kMt + "\nkey NUMPAD5\nclick " + kMt + " " + At(960, y) + "\nclick " + kMt +
         " " + At(960, y) + "\nclick " + kMt + " " + At(280, BarY(60)) + "\n";
}

const SeqEvent* Find(const std::vector<SeqEvent>& events, uint8_t status, uint8_t note) {
  for (const SeqEvent& e : events)
    if (e.status == status && e.data1 == note) return &e;
  return nullptr;
}

TEST(PanelReadoutsWindow, EachReadoutsMenuChangesTheActiveNote) {
  std::string script = Opening();
  // On-velocity: [Menu] - Set, then 90 from the value menu.
  script += "popup-pick \"Note-On Velocity [Menu] - Set\"\npopup-pick \"90\"\n";
  script += "click " + std::string(kMt) + " " + Middle(kPanelOnVelocity) + "\n";
  // Off-velocity: [Keyboard] - Set, 33 typed into the host's prompt.
  script += "popup-pick \"Note-Off Velocity [Keyboard] - Set\"\nanswer 33\n";
  script += "click " + std::string(kMt) + " " + Middle(kPanelOffVelocity) + "\n";
  // Length: scaled by +50 % from the percent menu: 480 ticks become 720.
  script += "popup-pick \"Scale Duration By Percentage [Menu]\"\npopup-pick \"+50%\"\n";
  script += "click " + std::string(kMt) + " " + Middle(kPanelLength) + "\n";
  // Start: a dismissed quantize menu changes nothing.
  script += "popup-cancel\n";
  script += "click " + std::string(kMt) + " " + Middle(kPanelStart) + "\n";
  script += "save-project saved.edl\nunload\n";
  const QelhostRun run = RunQelhost(script, Options());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);

  // Each read-out showed its own menu: the velocity menus' first items, the
  // duration and quantize menus' first items.
  EXPECT_TRUE(HasLine(run, "popup-item 1 checked=0 grayed=0 text=\"Note-On Velocity [Menu] - Set\"")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "popup-item 1 checked=0 grayed=0 text=\"Note-Off Velocity [Menu] - Set\""));
  EXPECT_TRUE(HasLine(run, "popup-item 1 checked=0 grayed=0 text=\"Set Duration To Grid\""));
  EXPECT_TRUE(HasLine(run, "popup-item 1 checked=0 grayed=0 text=\"Quantize To Grid [Entire Note]\\t{Q}\""));
  // The value menus: velocities 1..127 with the note's 100 checked, the
  // percent menu with 0 % checked.
  EXPECT_TRUE(HasLine(run, "popup-item 100 checked=1 grayed=0 text=\"100\""));
  EXPECT_TRUE(HasLine(run, "popup-item 51 checked=1 grayed=0 text=\"0%\""));
  EXPECT_TRUE(HasLine(run, "prompt \"Enter 7 Bit Data Value...\" \"(1 -<64>- 127)\" -> \"33\"")) << Describe(run);

  std::vector<std::string> undo;
  for (const std::string& line : run.log)
    if (line.rfind("undo ", 0) == 0) undo.push_back(line.substr(5));
  EXPECT_EQ(undo, (std::vector<std::string>{Quoted("_QVX-Change-Note-On-Vel"), Quoted("_QVX-Change-Note-Off-Vel"),
                                            Quoted("_QVX-Change-Notes-Duration")}))
      << Describe(run);

  const std::vector<SeqEvent> events = SavedEvents(run, "saved.edl_qvx");
  ASSERT_EQ(events.size(), 4u) << Describe(run);
  const SeqEvent* on60 = Find(events, 0x90, 60);
  const SeqEvent* off60 = Find(events, 0x80, 60);
  const SeqEvent* on64 = Find(events, 0x90, 64);
  const SeqEvent* off64 = Find(events, 0x80, 64);
  ASSERT_TRUE(on60 && off60 && on64 && off64);
  EXPECT_EQ(on60->data2, 90);
  EXPECT_EQ(on60->tick, 0u);
  EXPECT_EQ(off60->data2, 33);
  EXPECT_EQ(off60->tick, 720u);
  EXPECT_EQ(off60->sample, 33075u);  // 720 ticks at 22050 samples a quarter
  // The other note is untouched.
  EXPECT_EQ(on64->data2, 100);
  EXPECT_EQ(on64->tick, 960u);
  EXPECT_EQ(off64->data2, 64);
  EXPECT_EQ(off64->tick, 1440u);
}

TEST(PanelReadoutsWindow, NoteUpButtonSoundsTheNewPitchUntilItsRelease) {
  // In live mode the note + button raises the active note 60 to 61, and 61
  // sounds with the note's velocity 100 from the press to the release: the
  // host port's queue gains its note-on, then its note-off.
  std::string script = Opening();
  script.replace(script.find("load\n"), 5, "load\nqueue 0 65536\n");
  script += "transport 6\nqueue-dump 0\n";
  script += "click " + std::string(kMt) + " " + Middle(kPanelNoteUp) + "\n";
  script += "queue-dump 0\ntransport 0\nsave-project saved.edl\nunload\n";
  // Output port 1 on host virtual port 1 (queue 0), so the sound is seen.
  PreferenceValues prefs;
  for (uint32_t k = 0; k < kPrefPortCount; ++k) prefs.outDevice[k] = k == 0 ? 100 : -1;
  QelhostOptions options = Options();
  options.files.push_back({"bin/Studio_Midi_Tessarin.prf", PreferencesFileBytes(prefs)});
  const QelhostRun run = RunQelhost(script, options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::vector<std::string> dumps = LinesStartingWith(run, "queue-dump 0 ");
  ASSERT_EQ(dumps.size(), 2u) << Describe(run);
  // The messages each dump lists: the second holds the first's and the
  // sounded note's on and off after them.
  auto listed = [&run](int at) {
    std::vector<std::string> m;
    for (size_t i = static_cast<size_t>(at) + 1; i < run.log.size() && run.log[i].rfind("queue-message ", 0) == 0; ++i)
      m.push_back(run.log[i]);
    return m;
  };
  const int first = FindLine(run, dumps[0]);
  const int second = FindLine(run, dumps[1], first + 1);
  ASSERT_GT(second, first) << Describe(run);
  std::vector<std::string> expected = listed(first);
  expected.push_back("queue-message 0 144 61 100");
  expected.push_back("queue-message 0 128 61 0");
  EXPECT_EQ(listed(second), expected) << Describe(run);
  const std::vector<SeqEvent> events = SavedEvents(run, "saved.edl_qvx");
  EXPECT_NE(Find(events, 0x90, 61), nullptr) << Describe(run);
  EXPECT_EQ(Find(events, 0x90, 60), nullptr);
}

}  // namespace

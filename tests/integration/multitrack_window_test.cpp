// The multitrack window driven through qelhost.exe as a user would: the
// transport keys and their host services in each transport mode, zoom keys
// and buttons with services 25/26, time-strip clicks locating to the sample
// under the mouse, Home with a sequence start offset, the now line after a
// play, a right-button hold with the scrub cursor (and its end when the host
// clears the session), a range marked with B and E and deleted, the label
// prompt (with Ctrl continuing to the next rows), a row reorder by
// Shift-drag, a range dragged in the time strip and the pixels of a note bar.
//
// Layout numbers, from the skin's bitmaps: title bar 20 + panel 165 = the
// rows start at y 185; the row header is 236 wide and the note area starts
// at x 240; the time strip is the bottom 32 pixels; rows are 60 high. The
// window opens from view-key slot 13 with a client area of 978 x 474: the
// strip starts at y 442 and 4 rows are visible. At the start the view
// begins at 0 with 4096 samples per pixel, so x = 240 + sample / 4096.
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
#include "ui/main_model.h"

namespace {

constexpr const char* kWindow = "MIDI_TESSARIN_MULTITRACK";

// The log lines from the `n`-th line equal to `from` up to the next line
// that starts with "transport " or `until` (exclusive), without the
// notices every run has (svc 400, svc 16 and its timebase line).
std::vector<std::string> Between(const QelhostRun& run, const std::string& from, const std::string& until) {
  std::vector<std::string> out;
  const int start = FindLine(run, from);
  if (start < 0) return {"missing: " + from};
  for (size_t i = static_cast<size_t>(start) + 1; i < run.log.size(); ++i) {
    const std::string& l = run.log[i];
    if (l == until || l == "unload" || l.rfind("transport ", 0) == 0) break;
    if (l.rfind("svc 400", 0) == 0 || l.rfind("svc 16 ", 0) == 0 || l.rfind("timebase", 0) == 0) continue;
    if (l.rfind("cmd ", 0) == 0) continue;
    out.push_back(l);
  }
  return out;
}

using Lines = std::vector<std::string>;

// Transport keys in modes 0, 6 and 1; zoom keys and buttons; strip clicks;
// Home with an offset; the now line after a play; the right-button hold.
TEST(MultitrackWindow, TransportZoomLocateNowLineAndScrubCursor) {
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    menu 40008
    window MIDI_TESSARIN_MULTITRACK
    transport 0
    key SPACE to=MIDI_TESSARIN_MULTITRACK
    key L
    transport 6
    key L
    key SPACE
    transport 1
    key SPACE
    key L
    transport 0
    key ADD
    click MIDI_TESSARIN_MULTITRACK 340 460
    click MIDI_TESSARIN_MULTITRACK 70 457
    click MIDI_TESSARIN_MULTITRACK 440 460
    key NUMPAD4
    click MIDI_TESSARIN_MULTITRACK 300 460
    key NUMPAD1
    key ADD
    key SUBTRACT ctrl
    cmd 401 v1=48000
    key HOME
    key HOME
    key NUMPAD7
    play 0 400000
    pixel MIDI_TESSARIN_MULTITRACK 336 280
    pixel MIDI_TESSARIN_MULTITRACK 337 280
    pixel MIDI_TESSARIN_MULTITRACK 338 280
    press MIDI_TESSARIN_MULTITRACK 500 280 right hold=300
    cursor
    release
    cursor
    press MIDI_TESSARIN_MULTITRACK 500 280 right hold=300
    cursor
    cmd 12
    cursor
    release
    unload
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const WindowLine w = WindowLineOf(run, kWindow);
  ASSERT_TRUE(w.found && w.visible) << Describe(run);
  ASSERT_EQ(w.clientWidth, 978);
  ASSERT_EQ(w.clientHeight, 474);
  // Stopped: Space starts (19), L enters live mode (70). Live: L stops (22),
  // Space starts (19). Playing: Space stops (22), L does nothing.
  EXPECT_EQ(Between(run, "transport 0", ""), (Lines{"svc 19 0", "svc 70 0"})) << Describe(run);
  EXPECT_EQ(Between(run, "transport 6", ""), (Lines{"svc 22 0", "svc 19 0"}));
  EXPECT_EQ(Between(run, "transport 1", ""), (Lines{"svc 22 0"}));

  // Zoom in 4096 -> 2048 (bracketed; centred on now 0: the view stays at 0);
  // the strip click at x 340 locates to 100 x 2048; the zoom-out button
  // (55,7-100,24 of the strip) gives 4096, bracketed, and the view centred
  // on 204800 still starts at 0: x 440 is 200 x 4096. Numeric pad 4 zooms
  // to 64 unbracketed and centres: view start 819200 - 369 x 64 = 795584
  // (the note area is 738 wide), and x 300 is 795584 + 60 x 64. Pad 1 gives
  // 1, where zooming in does nothing and sends nothing; Ctrl+minus zooms all
  // the way out, bracketed.
  const int zoomAt = FindLine(run, "transport 0", FindLine(run, "transport 1"));
  ASSERT_GE(zoomAt, 0);
  Lines afterStop;
  for (size_t i = static_cast<size_t>(zoomAt) + 1; i < run.log.size(); ++i) {
    const std::string& l = run.log[i];
    if (l.rfind("play ", 0) == 0) break;
    if (l.rfind("svc ", 0) == 0 && l.rfind("svc 400", 0) != 0 && l.rfind("svc 16 ", 0) != 0) afterStop.push_back(l);
  }
  EXPECT_EQ(afterStop, (Lines{"svc 25 0", "svc 26 0", "svc 17 204800", "svc 25 0", "svc 26 0", "svc 17 819200",
                              "svc 17 799424", "svc 25 0", "svc 26 0",
                              // Home with the offset 48000 locates there once;
                              // the second Home finds it there already.
                              "svc 17 48000"}))
      << Describe(run);

  // After the play to 400000 at 4096 samples per pixel (pad 7, centred on
  // 48000: view start 0) the now line is at 240 + 400000 / 4096 = 337, the
  // pixels beside it are the row's background.
  const int64_t left = PixelOf(run, kWindow, 336, 280), at = PixelOf(run, kWindow, 337, 280),
                right = PixelOf(run, kWindow, 338, 280);
  ASSERT_GE(at, 0) << Describe(run);
  EXPECT_EQ(left, right);
  EXPECT_NE(at, left) << "no now line at x 337";

  // A right-button hold in the rows shows the scrub cursor, locates to the
  // mouse (x 500: 260 x 4096) and ends at the release; a session clear
  // (command 12) during the hold ends it too.
  const std::vector<std::string> cursors = LinesStartingWith(run, "cursor ");
  ASSERT_EQ(cursors.size(), 4u) << Describe(run);
  EXPECT_EQ(cursors[0], "cursor ScrubCursor");
  EXPECT_NE(cursors[1], "cursor ScrubCursor");
  EXPECT_EQ(cursors[2], "cursor ScrubCursor");
  EXPECT_NE(cursors[3], "cursor ScrubCursor") << "the hold outlived the session clear";
  EXPECT_EQ(LinesStartingWith(run, "svc 17 1064960").size(), 2u) << Describe(run);
}

// The off-screen image follows the window: grown well past the size it
// started with, the window is drawn to its bottom-right corner (the time
// strip's ruler colour there as in the strip's middle). The wheel over the
// rows zooms: away in, towards out, each bracketed by 25 and 26.
TEST(MultitrackWindow, ImageFollowsTheWindowAndTheWheelZooms) {
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    menu 40008
    resize MIDI_TESSARIN_MULTITRACK 1250 820
    pixel MIDI_TESSARIN_MULTITRACK 1230 805
    pixel MIDI_TESSARIN_MULTITRACK 1231 805
    pixel MIDI_TESSARIN_MULTITRACK 1232 805
    pixel MIDI_TESSARIN_MULTITRACK 700 805
    pixel MIDI_TESSARIN_MULTITRACK 701 805
    pixel MIDI_TESSARIN_MULTITRACK 702 805
    transport 0
    wheel MIDI_TESSARIN_MULTITRACK 600 250 120
    wheel MIDI_TESSARIN_MULTITRACK 600 250 -120
    unload
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const WindowLine w = WindowLineOf(run, kWindow);
  ASSERT_TRUE(w.found && w.visible) << Describe(run);
  ASSERT_GE(w.clientWidth, 1233) << Describe(run);
  ASSERT_GE(w.clientHeight, 806);
  ASSERT_LT(w.clientHeight, 806 + 32) << "the point lies in the time strip";
  // Ruler lines are one pixel wide: of three neighbours two show the strip.
  auto strip = [&](int x) {
    const int64_t a = PixelOf(run, kWindow, x, 805), b = PixelOf(run, kWindow, x + 1, 805),
                  c = PixelOf(run, kWindow, x + 2, 805);
    return a == b || a == c ? a : b;
  };
  EXPECT_NE(strip(700), -1);
  EXPECT_NE(strip(700), 0) << "the strip is not black";
  EXPECT_EQ(strip(1230), strip(700)) << Describe(run);
  EXPECT_EQ(Between(run, "transport 0", ""), (Lines{"svc 25 0", "svc 26 0", "svc 25 0", "svc 26 0"})) << Describe(run);
}

// The session file of a plug-in state built here; frees its tracks.
std::string Encoded(Plugin& p) {
  RebuildAndRefresh(p);
  SessionImage image;
  CaptureSession(p, image);
  const std::vector<uint8_t> bytes = EncodeSession(image);
  FreeTrackStore(p.store);
  return std::string(bytes.begin(), bytes.end());
}

// Track 1 (row 0) holds note 60 from 88200 to 176400 and note 62 from 264600
// to 529200, with note 64 from 374850 to 385875 inside the range marked
// later; the pitch window is notes 56-63. Tracks 2-5 are on channels 2-5.
std::string SessionBytes() {
  auto p = std::make_unique<Plugin>();
  SetTrackDefaults(p->store);
  AllocateTrackStore(p->store);
  TrackSettings& s = p->store.settings;
  for (int t = 0; t < 5; ++t) s.channel[t] = t;
  std::strcpy(s.name[0], "Piano");
  s.lowNote[0] = 56;
  s.noteSpan[0] = 8;
  // 120 beats a minute at 44100 and 480 ticks a beat: 22050 samples a beat.
  auto event = [&](uint32_t sample, uint8_t status, uint8_t n, uint8_t velocity) {
    AppendEvent(p->store, 0, SeqEvent{kEventKind, sample, sample / 22050 * 480 + sample % 22050 * 480 / 22050, status,
                                      n, velocity, 0});
  };
  event(88200, 0x90, 60, 100);
  event(176400, 0x80, 60, 64);
  event(264600, 0x90, 62, 90);
  event(374850, 0x90, 64, 100);
  event(385875, 0x80, 64, 64);
  event(529200, 0x80, 62, 64);
  return Encoded(*p);
}

struct Note {
  uint32_t sample;
  uint8_t status, data1;
  bool operator==(const Note&) const = default;
};

// The range, the label prompt, the row reorder and a note bar's pixels over
// a loaded session, checked in the session saved afterwards.
TEST(MultitrackWindow, RangeDeleteLabelsReorderAndNoteBarPixels) {
  QelhostOptions options;
  options.files = {{"song.edl_qvx", SessionBytes()}, {"song.edl", PresetBlock("song.edl_qvx")}};
  const QelhostRun run = RunQelhost(R"(
    load
    load-project song.edl
    cmd 6
    menu 40008
    key HOME to=MIDI_TESSARIN_MULTITRACK
    pixel MIDI_TESSARIN_MULTITRACK 270 211
    pixel MIDI_TESSARIN_MULTITRACK 270 216
    pixel MIDI_TESSARIN_MULTITRACK 262 213
    pixel MIDI_TESSARIN_MULTITRACK 282 213
    pixel MIDI_TESSARIN_MULTITRACK 270 209
    pixel MIDI_TESSARIN_MULTITRACK 270 218
    pixel MIDI_TESSARIN_MULTITRACK 258 213
    pixel MIDI_TESSARIN_MULTITRACK 286 213
    click MIDI_TESSARIN_MULTITRACK 20 200 ctrl
    click MIDI_TESSARIN_MULTITRACK 326 460
    key B
    click MIDI_TESSARIN_MULTITRACK 348 460
    key E
    key DELETE
    answer Bass
    click MIDI_TESSARIN_MULTITRACK 100 260
    answer Drums
    answer Keys
    answer-cancel
    click MIDI_TESSARIN_MULTITRACK 100 320 ctrl
    key UP ctrl
    drag MIDI_TESSARIN_MULTITRACK 20 200 20 335 shift
    save-project saved.edl
    drag MIDI_TESSARIN_MULTITRACK 350 460 380 460
    key DELETE
    save-project dragged.edl
    unload
  )", options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);

  // Row 0's note 60, 88200-176400: x 240 + 21 = 261 to 240 + 43 = 283; with
  // 8 notes in 60 - 9 pixels a note is 6.375 high, its bar 5 + 1 rows: note
  // 60 (4 above the low note) ends at 185 + 60 - 4 - 25 = 216 and starts at
  // 211. Inside it the note's colour; around it the row's background.
  const NoteBrushTable brushes = BuildNoteBrushTable(0, 0);
  const Rgb c = brushes[60];
  const int64_t colour = (int64_t{c.r} << 16) | (int64_t{c.g} << 8) | c.b;
  EXPECT_EQ(PixelOf(run, kWindow, 270, 211), colour) << Describe(run);
  EXPECT_EQ(PixelOf(run, kWindow, 270, 216), colour);
  EXPECT_EQ(PixelOf(run, kWindow, 262, 213), colour);
  EXPECT_EQ(PixelOf(run, kWindow, 282, 213), colour);
  for (const auto& [x, y] : {std::pair{270, 209}, {270, 218}, {258, 213}, {286, 213}})
    EXPECT_NE(PixelOf(run, kWindow, x, y), colour) << x << "," << y;

  // The label prompts: service 40 for track 2, then for tracks 3, 4 and 5
  // (Ctrl), the last cancelled; each confirmed one with an undo point and 23.
  const std::vector<std::string> prompts = LinesStartingWith(run, "prompt ");
  ASSERT_EQ(prompts.size(), 4u) << Describe(run);
  EXPECT_EQ(prompts[0], "prompt \"Enter Track 2 Label...\" \"\" -> \"Bass\"");
  EXPECT_EQ(prompts[1], "prompt \"Enter Track 3 Label...\" \"\" -> \"Drums\"");
  EXPECT_EQ(prompts[2], "prompt \"Enter Track 4 Label...\" \"\" -> \"Keys\"");
  EXPECT_EQ(prompts[3], "prompt \"Enter Track 5 Label...\" \"\" -> cancel");
  const int firstPrompt = FindLine(run, prompts[0]);
  EXPECT_GE(FindLine(run, "svc 23 0", firstPrompt), 0);

  SessionImage saved;
  const std::string bytes = ReadWorkFile(run, "saved.edl_qvx");
  ASSERT_EQ(DecodeSession(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), saved), SessionError::kOk)
      << Describe(run);
  EXPECT_STREQ(saved.name[1], "Bass");
  EXPECT_STREQ(saved.name[2], "Drums");
  EXPECT_STREQ(saved.name[3], "Keys");
  EXPECT_STREQ(saved.name[4], "");

  // B at x 326 (86 x 4096 = 352256), E at x 348 (108 x 4096 = 442368),
  // Delete: note 64 inside goes, note 62 is cut at the borders (off at
  // 352255, on again at 442369 with its velocity), note 60 stays.
  std::vector<Note> notes;
  for (const SeqEvent& e : saved.events[0]) notes.push_back(Note{e.sample, e.status, e.data1});
  EXPECT_EQ(notes, (std::vector<Note>{{88200, 0x90, 60},
                                      {176400, 0x80, 60},
                                      {264600, 0x90, 62},
                                      {352255, 0x80, 62},
                                      {442369, 0x90, 62},
                                      {529200, 0x80, 62}}))
      << Describe(run);
  EXPECT_GE(FindLine(run, "undo \"_QVX-Delete-Range\""), 0) << Describe(run);

  // Shift-drag of row 0's number box to screen row 2 (y 335): the rows
  // read 1, 2, 0, 3, ...
  EXPECT_EQ(saved.rowOrder[0], 1);
  EXPECT_EQ(saved.rowOrder[1], 2);
  EXPECT_EQ(saved.rowOrder[2], 0);
  EXPECT_EQ(saved.rowOrder[3], 3);
  EXPECT_EQ(saved.rowOrder[127], 127);

  // A drag in the time strip from x 350 to x 380 marks 110 x 4096 = 450560
  // to 140 x 4096 = 573440 on the current row, which the reorder made row 2
  // (track 1); Delete cuts note 62's second part at 450559.
  EXPECT_GE(FindLine(run, "svc 17 450560"), 0) << Describe(run);
  const std::vector<std::string> locates = LinesStartingWith(run, "svc 17 ");
  ASSERT_FALSE(locates.empty());
  EXPECT_EQ(locates.back(), "svc 17 573440");
  SessionImage dragged;
  const std::string draggedBytes = ReadWorkFile(run, "dragged.edl_qvx");
  ASSERT_EQ(DecodeSession(reinterpret_cast<const uint8_t*>(draggedBytes.data()), draggedBytes.size(), dragged),
            SessionError::kOk);
  notes.clear();
  for (const SeqEvent& e : dragged.events[0]) notes.push_back(Note{e.sample, e.status, e.data1});
  EXPECT_EQ(notes, (std::vector<Note>{{88200, 0x90, 60},
                                      {176400, 0x80, 60},
                                      {264600, 0x90, 62},
                                      {352255, 0x80, 62},
                                      {442369, 0x90, 62},
                                      {450559, 0x80, 62}}));
}

// Eight tracks with a note each at their own pitch and place, so that every
// row looks different.
std::string EightRowsBytes() {
  auto p = std::make_unique<Plugin>();
  SetTrackDefaults(p->store);
  AllocateTrackStore(p->store);
  for (int t = 0; t < 8; ++t) {
    p->store.settings.channel[t] = t;
    p->store.settings.lowNote[t] = 56;
    p->store.settings.noteSpan[t] = 8;
    const uint32_t on = 22050u * static_cast<uint32_t>(1 + t);
    AppendEvent(p->store, t, SeqEvent{kEventKind, on, 480u * static_cast<uint32_t>(1 + t), 0x90,
                                      static_cast<uint8_t>(56 + t), 100, 0});
    AppendEvent(p->store, t, SeqEvent{kEventKind, on + 88200, 480u * static_cast<uint32_t>(5 + t), 0x80,
                                      static_cast<uint8_t>(56 + t), 64, 0});
  }
  return Encoded(*p);
}

// Scrolling the list by one row (Down past the last visible row, Up past
// the first) moves the picture and draws only what changed, and so do
// locates and range marks; what the window shows then is what a full
// redraw draws.
TEST(MultitrackWindow, OneRowScrollsShowWhatAFullRedrawShows) {
  QelhostOptions options;
  options.files = {{"rows.edl_qvx", EightRowsBytes()}, {"rows.edl", PresetBlock("rows.edl_qvx")}};
  const QelhostRun run = RunQelhost(R"(
    load
    load-project rows.edl
    cmd 6
    menu 40008
    key HOME to=MIDI_TESSARIN_MULTITRACK
    click MIDI_TESSARIN_MULTITRACK 300 460
    key DOWN
    key DOWN
    key DOWN
    key DOWN
    key DOWN
    key DOWN
    screenshot MIDI_TESSARIN_MULTITRACK down.png client
    repaint-time MIDI_TESSARIN_MULTITRACK 1
    screenshot MIDI_TESSARIN_MULTITRACK down-full.png client
    key UP
    key UP
    key UP
    key UP
    screenshot MIDI_TESSARIN_MULTITRACK up.png client
    repaint-time MIDI_TESSARIN_MULTITRACK 1
    screenshot MIDI_TESSARIN_MULTITRACK up-full.png client
    click MIDI_TESSARIN_MULTITRACK 350 460
    key B
    click MIDI_TESSARIN_MULTITRACK 420 460
    key E
    key RIGHT
    screenshot MIDI_TESSARIN_MULTITRACK marked.png client
    repaint-time MIDI_TESSARIN_MULTITRACK 1
    screenshot MIDI_TESSARIN_MULTITRACK marked-full.png client
    drag MIDI_TESSARIN_MULTITRACK 600 460 520 460
    screenshot MIDI_TESSARIN_MULTITRACK dragged.png client
    repaint-time MIDI_TESSARIN_MULTITRACK 1
    screenshot MIDI_TESSARIN_MULTITRACK dragged-full.png client
    unload
  )", options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string down = ReadWorkFile(run, "down.png"), up = ReadWorkFile(run, "up.png");
  ASSERT_FALSE(down.empty()) << Describe(run);
  ASSERT_FALSE(up.empty());
  EXPECT_TRUE(down == ReadWorkFile(run, "down-full.png")) << "after two one-row scrolls down";
  EXPECT_TRUE(up == ReadWorkFile(run, "up-full.png")) << "after a one-row scroll up";
  EXPECT_FALSE(down == up) << "the rows shown differ";
  // Locating, marking with B and E, a one-pixel step and a range drag draw
  // only the now line, the current row and the panel again: the same
  // picture as a full redraw.
  const std::string marked = ReadWorkFile(run, "marked.png"), dragged = ReadWorkFile(run, "dragged.png");
  ASSERT_FALSE(marked.empty());
  EXPECT_TRUE(marked == ReadWorkFile(run, "marked-full.png")) << "after B and E";
  EXPECT_TRUE(dragged == ReadWorkFile(run, "dragged-full.png")) << "after a range drag";
  EXPECT_FALSE(marked == up) << "the range shows";
}

}  // namespace

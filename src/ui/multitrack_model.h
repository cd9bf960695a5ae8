// The multitrack window's model: its layout, the time axis of the note
// area, the row headers' texts, the note bars of a row, the title, the
// marked range, the now line's decisions, zoom, scrolling, row heights and
// the rows' pitch windows. Everything here is portable and decides only;
// the window layer draws from the results and sends what they ask for.
//
// Window thread, except the now-line decisions, which the redraw worker
// also evaluates under the display lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/seq_event.h"
#include "model/track_store.h"
#include "ui/menu_item.h"
#include "ui/skin_layout.h"
#include "ui/view_state.h"

struct Plugin;

// ---------------------------------------------------------------------------
// Limits of the view.

// No position beyond this is shown or set.
inline constexpr uint32_t kLastShownPosition = 0xF0000000u;
inline constexpr uint32_t kSmallestZoom = 1;
inline constexpr uint32_t kLargestZoom = 2097152;
inline constexpr int32_t kZoomStepCount = 22;  // 1, 2, 4, ... 2097152
inline constexpr int32_t kMultitrackRowCount = 128;
inline constexpr int32_t kDefaultMultitrackRowHeightPx = 40;

// The window's own state beside ViewState: what the drawing keeps between
// paints.
struct MultitrackState {
  int32_t nowX = -1;        // x of the drawn now line, -1 = not drawn
  bool pageTurn = false;    // a full redraw is pending during playback
  int32_t paintCounter = 0; // row redraws pending while the transport runs
  int32_t timeDisplayMode = 2;
};

// ---------------------------------------------------------------------------
// Layout (client coordinates).

struct MultitrackLayout {
  int32_t clientWidthPx = 0;
  int32_t clientHeightPx = 0;
  int32_t panelBottom = 0;    // rows start here
  int32_t headerRight = 0;    // the header column is 0 .. headerRight - 1
  int32_t trackAreaLeft = 0;  // the note area starts here
  int32_t rulerHeight = 0;
  int32_t rowsBottom = 0;     // the time strip starts here
  int32_t rowHeightPx = 0;
  int32_t visibleRows = 0;    // 0 .. 128
};

// Lays the window out for a client size and row height. The visible row
// count is (rowsBottom - panelBottom) / rowHeight, clamped to 0 .. 128.
MultitrackLayout LayOutMultitrack(const SkinLayout& skin, Size client, int32_t rowHeightPx);

// The top y of screen row i, and the screen row at y (-1 outside the rows).
int32_t RowTopY(const MultitrackLayout& layout, int32_t screenRow);
int32_t ScreenRowAtY(const MultitrackLayout& layout, int32_t y);
// Width of the note area (0 when the client is narrower than the header).
int32_t NoteAreaWidth(const MultitrackLayout& layout);
// The first visible row brought into 0 .. max(0, 128 - visible).
int32_t ClampFirstRow(int32_t firstRow, int32_t visibleRows);

// A rows area brought to a whole number of rows: the nearest count (ties to
// the smaller), 1 .. 128, and never taller than maxRowsAreaPx (the room left
// above the screen's bottom) unless that is less than one row.
int32_t SnapRowsAreaHeight(int32_t rowsAreaPx, int32_t rowHeightPx, int32_t maxRowsAreaPx);

// Row height steps: taller and shorter by 20 within smallest .. largest.
int32_t RowHeightTaller(int32_t rowHeightPx, int32_t largestPx);
int32_t RowHeightShorter(int32_t rowHeightPx, int32_t smallestPx);

// ---------------------------------------------------------------------------
// The time axis, in 64 bits: never wraps, whatever the zoom and width.

int64_t PositionToX(uint32_t position, uint32_t viewStart, uint32_t samplesPerPixel, int32_t trackAreaLeft);
// The position at x, clamped to 0 .. kLastShownPosition.
uint32_t XToPosition(int64_t x, uint32_t viewStart, uint32_t samplesPerPixel, int32_t trackAreaLeft);
// The position at the note area's right edge (clamped the same way).
uint32_t ViewEndPosition(const MultitrackLayout& layout, uint32_t viewStart, uint32_t samplesPerPixel);

// ---------------------------------------------------------------------------
// Resetting the view (start-up and session clear): zoom 4096, view and now
// position 0, the now line at the note area's left edge, grid note 3 and no
// grid link, the row order 0..127, no active note.
void ResetView(Plugin& p, MultitrackState& state, const MultitrackLayout& layout);

// ---------------------------------------------------------------------------
// Row headers.

std::string TrackNumberText(int32_t track);  // store index + 1
// Names shorter than 26 characters are centred, longer ones left-aligned.
bool CentreTrackName(const char* name);
// "Prt-%u, Chn-%u" (port + 1, channel + 1), empty when there is no channel.
std::string RoutingText(int32_t outputPort, int32_t channel);

// ---------------------------------------------------------------------------
// Note bars of one row.

struct NoteBar {
  uint32_t startSample = 0;
  uint32_t endSample = 0;   // the view's end for a bar open to the edge
  bool openToEdge = false;  // still sounding at the view's end
  uint8_t note = 0;
  uint8_t flags = 0;        // the note-on's flags
  uint32_t onIndex = 0;     // index of the note-on in the track
};

// Walks the events up to viewEnd. Per note number the open note-ons are
// counted: a note-on of an open note ends the open bar there and starts a
// new one; a note-off ends the bar only when it closes the last open note-on.
// Bars overlapping viewStart .. viewEnd are listed; notes still open at the
// end run to the edge (not in step mode). `bars` is cleared first.
//
// With `spans` (MeasureSoundingSpans of the same events) the walk begins at
// NoteBarWalkStart instead of the first event: no note that sounds into the
// view began before it, so the bars are the same.
struct SoundingSpans;
void BuildNoteBars(const SeqEvent* events, uint32_t count, uint32_t viewStart, uint32_t viewEnd, bool stepMode,
                   std::vector<NoteBar>& bars, const SoundingSpans* spans = nullptr);

// How long the notes of a track sound without a break, by the bar walk's
// counting: a span runs from the note-on that opens a note number (none of
// its note-ons open) to the note-off that closes the last open one.
inline constexpr uint32_t kNoOpenNote = 0xFFFFFFFFu;
struct SoundingSpans {
  uint32_t longestClosed = 0;         // the longest span that ends, in samples
  uint32_t firstOpenOn = kNoOpenNote;  // index of the earliest note-on whose span never ends
};
// Events in sample order.
SoundingSpans MeasureSoundingSpans(const SeqEvent* events, uint32_t count);
// Where the bar walk for a view from viewStart may begin: the first event at
// or after viewStart - longestClosed (binary search), or the earliest
// never-ending note-on when that lies before.
uint32_t NoteBarWalkStart(const SeqEvent* events, uint32_t count, uint32_t viewStart, const SoundingSpans& spans);
// Index of the first event at or after `position` (count when none), by
// binary search over events in sample order.
uint32_t FirstEventAtOrAfter(const SeqEvent* events, uint32_t count, uint32_t position);

// The sounding spans of each track, kept between drawings: an entry is
// taken again while its track's array, count, first and last event and the
// data generation it was measured for are unchanged. The window's
// generation follows the store's change count (every change of session
// data raises it) and its own edits, loads and clears.
class NoteSpanCache {
 public:
  const SoundingSpans& Spans(int32_t track, const SeqEvent* events, uint32_t count, uint64_t generation);

 private:
  struct Entry {
    const SeqEvent* events = nullptr;
    uint32_t count = 0;
    uint64_t generation = 0;
    SeqEvent first{}, last{};
    SoundingSpans spans;
  };
  std::array<Entry, kTrackCount> entries_{};
  SoundingSpans none_{0, 0};  // for a track outside 0..127: walk from the first event
};

// Horizontal pixels of a bar: from max(start, viewStart) to its end (the
// client's right edge when open), at least one pixel. Both edges inside.
struct PixelSpan {
  int32_t left = 0;
  int32_t right = -1;
};
PixelSpan NoteBarPixels(const NoteBar& bar, const MultitrackLayout& layout, uint32_t viewStart,
                        uint32_t samplesPerPixel);

// The pitch geometry of a row: top and bottom y of a note's bar, or false
// when the note lies outside the row's pitch window.
bool NoteBarRows(int32_t note, int32_t lowNote, int32_t noteSpan, int32_t rowTop, int32_t rowHeightPx, int32_t& top,
                 int32_t& bottom);

inline constexpr Rgb kWhiteBar{255, 255, 255};
inline constexpr Rgb kGreyBar{160, 160, 160};
// White for the active or selected note, grey with the controller view on or
// on a disabled track, else the note's brush.
Rgb NoteBarColour(uint8_t flags, bool controllerViewOn, bool trackDisabled, const std::array<Rgb, 128>& brushes,
                  uint8_t note);

// ---------------------------------------------------------------------------
// Title.

// "MultiTrack  [ " + (path + " - ") + "%d Ticks" + " ]".
std::string MultitrackTitle(const std::string& sessionPath, uint32_t ticksPerQuarter);
// The title with the path shortened in its middle ("...") until `fits`
// accepts it, or with the shortest path (its first and last character) when
// nothing fits.
std::string FitMultitrackTitle(const std::string& sessionPath, uint32_t ticksPerQuarter,
                               const std::function<bool(const std::string&)>& fits);
// The text cut to keepChars characters plus "..." in its middle (the front
// half rounded up); unchanged when it holds at most keepChars.
std::string MiddleEllipsis(std::string_view text, size_t keepChars);

// ---------------------------------------------------------------------------
// Marked range. Row: the current row at marking, -1 none.

void MarkStartAtNow(MarkedRange& range, uint32_t now, int32_t currentRow);
void MarkEndAtNow(MarkedRange& range, uint32_t now);
void MarkToTrackEnd(MarkedRange& range, bool fromZero, uint32_t now, uint32_t lastSample, int32_t currentRow);
void ClearRange(MarkedRange& range);
// The largest last-event sample over all tracks (0 without events).
uint32_t LastSampleOfAllTracks(const TrackStore& store);

// The highlight of a range inside the view (x span, possibly empty).
PixelSpan RangeHighlightPixels(const MarkedRange& range, const MultitrackLayout& layout, uint32_t viewStart,
                               uint32_t samplesPerPixel);
// The parts that differ between two highlights: inverting them turns the old
// one into the new one. At most two spans; empty ones are left out.
std::vector<PixelSpan> ChangedHighlight(PixelSpan before, PixelSpan after);

// ---------------------------------------------------------------------------
// Now line.

// View start that centres `now` on the note area (0 when that would be
// negative).
uint32_t CenteredViewStart(uint32_t now, int32_t noteAreaWidthPx, uint32_t samplesPerPixel);

enum class NowLineAction : int32_t {
  kNothing = 0,
  kRedrawInPlace,  // follow is off at fine zooms: draw the line where it is
  kMoveLine,       // erase the old line, draw at x
  kCenter,         // CenterOnNow
  kPage,           // viewStart := now, line at trackAreaLeft, page-turn set, full redraw
};

struct NowLineDecision {
  NowLineAction action = NowLineAction::kNothing;
  int32_t x = -1;            // the new line's x for kMoveLine and kPage
  uint32_t nowPosition = 0;  // the now position it holds
  uint32_t viewStart = 0;    // the view start after it
};

// After the now position changed while stopped.
NowLineDecision DecideMoveNowLine(uint32_t now, const MultitrackLayout& layout, uint32_t viewStart,
                                  uint32_t samplesPerPixel, int32_t nowX);
// The redraw worker's position report while playing.
NowLineDecision DecideFollowPlayback(uint32_t position, int32_t playbackTempoOffset, bool pageTurn,
                                     const MultitrackLayout& layout, uint32_t viewStart, uint32_t samplesPerPixel,
                                     int32_t nowX);

// ---------------------------------------------------------------------------
// Zoom.

struct ZoomChange {
  uint32_t samplesPerPixel = 0;
  bool changed = false;
  bool bracket = false;  // services 25 and 26 around it
};
ZoomChange ZoomIn(uint32_t samplesPerPixel);
ZoomChange ZoomOut(uint32_t samplesPerPixel);
ZoomChange ZoomAllIn(uint32_t samplesPerPixel);
ZoomChange ZoomAllOut(uint32_t samplesPerPixel);
// A direct zoom (number keys, zoom menu): never bracketed. A value that is
// not a power of two from 1 to 2097152 changes nothing.
ZoomChange ZoomTo(uint32_t samplesPerPixel, uint32_t target);
// Numeric pad 1..9: 1, 4, 16, ... 65536; 0 for another digit.
uint32_t ZoomForPadDigit(int32_t digit);

// "Zoom: %u\tSamples/Pixel" for the 22 steps, id = the zoom, current checked.
MenuList ZoomMenu(uint32_t samplesPerPixel);

// ---------------------------------------------------------------------------
// Scrolling.

// Edge scrolling while dragging horizontally.
struct EdgeScroll {
  bool scrolls = false;
  uint32_t viewStart = 0;
  uint32_t nowPosition = 0;  // the position 19 pixels inside the edge
  int32_t pointerX = 0;      // where the pointer is put
};
EdgeScroll HorizontalEdgeScroll(int32_t mouseX, const MultitrackLayout& layout, uint32_t viewStart,
                                uint32_t samplesPerPixel, bool draggingRangeEdge);
// -1 (up one row), +1 (down) or 0 for a drag within 8 pixels of the rows
// area's top or bottom.
int32_t VerticalEdgeScroll(int32_t mouseY, const MultitrackLayout& layout);

struct RowMove {
  int32_t firstRow = 0;
  int32_t currentRow = -1;
  bool changed = false;
};
RowMove NextRow(int32_t firstRow, int32_t currentRow, int32_t visibleRows);
RowMove PreviousRow(int32_t firstRow, int32_t currentRow, int32_t visibleRows);
RowMove PageDown(int32_t firstRow, int32_t currentRow, int32_t visibleRows);
RowMove PageUp(int32_t firstRow, int32_t currentRow, int32_t visibleRows);
RowMove JumpToFirstRow(int32_t firstRow, int32_t currentRow, int32_t visibleRows);
RowMove JumpToLastRow(int32_t firstRow, int32_t currentRow, int32_t visibleRows);
// A row scrolled to the top of the list as far as the list allows, current.
RowMove ScrollRowToTop(int32_t row, int32_t visibleRows);

// ---------------------------------------------------------------------------
// Pitch window of a row.

struct PitchWindow {
  int32_t lowNote = 32;
  int32_t noteSpan = 40;
};
// Scroll up (Shift: narrower first) and down (Shift: wider first). Return
// whether anything changed (the row is then redrawn).
bool PitchWindowUp(PitchWindow& w, bool shift);
bool PitchWindowDown(PitchWindow& w, bool shift);
// Fits the window to the track's note-ons; false (nothing changed) for a
// track without events.
bool FitPitchWindow(const SeqEvent* events, uint32_t count, PitchWindow& w);

// ---------------------------------------------------------------------------
// Row order.

// Takes row `from`'s entry out and puts it in at `to`, the rows between
// shifting by one. False for rows outside 0..127.
bool MoveRowEntry(int32_t (&rowOrder)[kTrackCount], int32_t from, int32_t to);
void ResetRowOrder(int32_t (&rowOrder)[kTrackCount]);

// ---------------------------------------------------------------------------
// View operations on the plug-in's state. Each returns what the window has
// to redraw; the window draws, the host services are sent here.

struct ViewRedraw {
  bool rows = false;     // every visible row (and the ruler)
  bool nowLine = false;  // the now line at MultitrackState::nowX
  bool page = false;     // a full redraw posted to the main window (message 1024)
};

// viewStart := now - half the note area, or 0; rows redrawn when it moved.
ViewRedraw CenterOnNow(Plugin& p, MultitrackState& state, const MultitrackLayout& layout);
// After nowPosition changed while stopped.
ViewRedraw MoveNowLine(Plugin& p, MultitrackState& state, const MultitrackLayout& layout);
// The redraw worker's position report while playing (display lock held).
ViewRedraw FollowPlayback(Plugin& p, MultitrackState& state, const MultitrackLayout& layout, uint32_t position);
// A zoom step: services 25 and 26 around it when bracketed, then centred
// on the now position. Nothing (and no service) when it does not change.
ViewRedraw ApplyZoom(Plugin& p, MultitrackState& state, const MultitrackLayout& layout, const ZoomChange& change);

// While the transport runs every redraw of rows raises the paint counter
// and sets the page-turn flag; the flag clears when the counter is back at
// 0, and also at the stop and at every full redraw.
void BeginRowsRedraw(MultitrackState& state, bool transportRuns);
void EndRowsRedraw(MultitrackState& state);
void ClearPageTurn(MultitrackState& state);

// The client height after a row-height change or a frame resize: the rows
// area snapped to whole rows (1 .. 128), the client never reaching below
// maxClientHeightPx (the room down to the screen's bottom).
int32_t RefitClientHeight(const MultitrackLayout& layout, int32_t rowHeightPx, int32_t maxClientHeightPx);

// The marked-range operations on the view, with the current row's track
// named as the range row; each clears the active note when a range results.
// Nothing in select mode or pencil mode (pencilMode given by the caller).
bool MarkStart(Plugin& p, bool pencilMode);
bool MarkEnd(Plugin& p, bool pencilMode);
bool MarkToEnd(Plugin& p, bool fromZero, bool pencilMode);
// A range dragged in the time strip: from the press's now position (anchor)
// to the now position, whichever side of it the mouse went; the current row
// names the range row.
bool DragRangeEdge(Plugin& p, uint32_t anchor, bool pencilMode);

// The steps of making a row current that belong to other parts of the
// window; null members do nothing.
struct CurrentRowSteps {
  void* context = nullptr;
  void (*releaseAuditionedNote)(void* context, Plugin& p) = nullptr;
  void (*redrawMarkers)(void* context, Plugin& p, int32_t oldRow, int32_t newRow) = nullptr;
  void (*followScrub)(void* context, Plugin& p, bool keepScrubbing) = nullptr;
  void (*clearKeyLights)(void* context, Plugin& p) = nullptr;
  void (*followExclusiveSolo)(void* context, Plugin& p, int32_t track) = nullptr;
  void (*showTrackPatch)(void* context, Plugin& p, int32_t track) = nullptr;
  void (*followMonitoring)(void* context, Plugin& p, int32_t oldTrack, int32_t newTrack) = nullptr;
  void (*refreshReadouts)(void* context, Plugin& p) = nullptr;
};
// Makes `row` current (nothing when it already is, or for a row outside
// 0..127) and runs the steps in order. `shift`: a running scrub follows the
// new track instead of restarting.
bool SetCurrentRow(Plugin& p, int32_t row, bool shift, const CurrentRowSteps& steps);

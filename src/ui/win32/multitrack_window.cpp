#include "ui/win32/multitrack_window.h"

#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/edit_commands.h"
#include "host/host_services.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "edit/note_edits.h"
#include "engine/recording.h"
#include "ui/multitrack_input.h"
#include "ui/multitrack_model.h"
#include "ui/multitrack_pixels.h"
#include "ui/time_ruler.h"
#include "ui/win32/gdi.h"
#include "ui/win32/note_editor_view.h"
#include "ui/win32/patch_library_window.h"
#include "ui/win32/panel_view.h"
#include "ui/win32/skin.h"
#include "ui/win32/step_view.h"
#include "ui/win32/window_set.h"

namespace {

constexpr const char* kMultitrackCaption = "MultiTrack";
constexpr const char* kStateProperty = "SmtMultitrackState";
constexpr COLORREF kMarkerRgb = ToColorRef(255, 0, 0);
constexpr COLORREF kInactiveTitleRgb = ToColorRef(120, 120, 120);

// A mouse gesture the window runs between a press and its release.
enum class MtGesture : int32_t {
  kNone = 0,
  kStripHold,   // pressed in the time strip: a move starts a range drag
  kRangeDrag,   // marking a range from the press position to the mouse
  kRowReorder,  // Shift on a number box: the row goes where it is released
  kFollowRows,  // while playing: the row under the mouse becomes current
  kRightHold,   // a right-button hold: scrubbing, with its cursor
};

// What the window keeps between paints.
struct MultitrackWindow {
  WindowSet* set = nullptr;
  WNDPROC classProc = nullptr;
  MultitrackState state;
  MultitrackLayout layout;
  OffscreenImage image;  // the image drawn into and copied to the window
  OffscreenImage spare;  // the other one: a one-row scroll fills it and flips
  RulerWalk ruler;
  std::vector<NoteBar> bars;
  std::array<HBRUSH, 128> noteBrushes{};
  std::array<Rgb, 128> brushColours{};
  HBRUSH greyBrush = nullptr;
  HBRUSH markerBrush = nullptr;
  bool focused = false;
  // Whether this window was the active plug-in window when the click now
  // arriving began (the mouse activation comes before the focus the click
  // gives, and the press comes after it).
  bool pressFoundActive = false;
  bool pressActivation = false;
  MtGesture gesture = MtGesture::kNone;
  uint32_t rangeAnchor = 0;  // the now position where a range drag began
  int32_t reorderFrom = -1;  // the dragged row
  int32_t reorderTop = -1;   // top of the focus rectangle drawn, -1 none
  // The tracks' longest notes, kept while only the view changes.
  NoteSpanCache spans;
  uint64_t dataGeneration = 1;
  // Where the now line is in the image (-1: none). The view state's nowX
  // may move before the line is drawn there.
  int32_t drawnNowX = -1;
  // Each track's header (bitmap, number, name, routing) drawn once into
  // `headers` (one row height a track) and copied while what it shows
  // stays the same: headerKeys holds the texts it was drawn with.
  OffscreenImage headers;
  std::array<std::string, kTrackCount> headerKeys{};
  int32_t headersRowHeight = -1;
  // The note area of a row without its bars (background, band and grid
  // lines), one strip each for the even and odd rows, drawn for the view,
  // zoom, width and row height in stripKey and copied into each row.
  OffscreenImage rowStrips;
  std::array<int64_t, 4> stripKey{-1, -1, -1, -1};
};

MultitrackWindow* StateOf(HWND window) { return static_cast<MultitrackWindow*>(GetPropA(window, kStateProperty)); }

Plugin& P(MultitrackWindow& m) { return *m.set->plugin; }

bool SameRgb(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

HBRUSH NoteBrush(MultitrackWindow& m, uint8_t note, Rgb colour) {
  if (SameRgb(colour, kWhiteBar)) return m.set->skin.brushes[kBrushWhite];
  if (SameRgb(colour, kGreyBar)) return m.greyBrush;
  HBRUSH& b = m.noteBrushes[note & 0x7F];
  if (b != nullptr && !SameRgb(m.brushColours[note & 0x7F], colour)) {
    DeleteObject(b);
    b = nullptr;
  }
  if (b == nullptr) {
    b = CreateSolidBrush(ToColorRef(colour.r, colour.g, colour.b));
    m.brushColours[note & 0x7F] = colour;
  }
  return b;
}

void Fill(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, HBRUSH brush) {
  if (brush == nullptr || right < left || bottom < top) return;
  RECT r{left, top, right + 1, bottom + 1};  // both edges inside
  FillRect(dc, &r, brush);
}

void Line(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void TextIn(HDC dc, const std::string& text, const Rect& box, UINT format) {
  RECT r{box.left, box.top, box.right + 1, box.bottom + 1};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_SINGLELINE | DT_NOPREFIX);
}

// The window's off-screen images: 32 bits a pixel, the screen's own depth,
// so that a copy to the window is a plain copy (a 24-bit image costs a pixel
// conversion on every copy, most of a full repaint). Grown when the window
// outgrows them, whatever screen it moved to; contents are lost then.
bool EnsureWindowImage(OffscreenImage& image, int32_t widthPx, int32_t heightPx) {
  return EnsureOffscreenImage(image, widthPx, heightPx, 32);
}

MultitrackLayout CurrentLayout(MultitrackWindow& m, HWND window) {
  RECT rc{};
  GetClientRect(window, &rc);
  const Skin& skin = m.set->skin;
  return LayOutMultitrack(skin.layout, Size{rc.right - rc.left, rc.bottom - rc.top},
                          std::max(P(m).view.trackRowHeightPx, 1));
}

// ---------------------------------------------------------------------------
// Drawing into the image.

void DrawTitleAndPanel(MultitrackWindow& m, HWND window, HDC dc) {
  Skin& skin = m.set->skin;
  Plugin& p = P(m);
  DrawTitleBar(skin, window, dc, true, false);
  const std::string path = p.files.sessionPath;
  const int32_t maxWidth = m.layout.clientWidthPx - 40;
  SelectObject(dc, skin.hostFont ? static_cast<HGDIOBJ>(skin.hostFont) : GetStockObject(DEFAULT_GUI_FONT));
  const std::string title = FitMultitrackTitle(path, p.time.base.ticksPerQuarter, [&](const std::string& t) {
    SIZE s{};
    GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &s);
    return s.cx <= maxWidth;
  });
  DrawTitleText(skin, dc, title.c_str(), m.focused ? kTitleTextRgb : kInactiveTitleRgb, skin.layout.titleBarHeight);
  const int32_t y = skin.layout.titleBarHeight;
  DrawWholeSkinBitmap(skin, dc, 0, y, kSkinMtBtnBar);
  TileSkinBitmap(skin, dc, skin.layout.panelImageWidth, m.layout.clientWidthPx, y, kSkinMtClient);
  DrawPanel(*m.set, window, dc);
  DrawNoteEditorPanel(*m.set, dc, m.layout);
  DrawPanelValueReadout(*m.set, dc);
}

void DrawGridLines(MultitrackWindow& m, HDC dc, int32_t top, int32_t bottom) {
  Skin& skin = m.set->skin;
  const Plugin& p = P(m);
  const uint32_t view = p.view.scrollSample;
  const uint32_t spp = p.view.zoomSamplesPerPixel;
  SelectObject(dc, skin.pens[kPenBlackDotted]);
  for (uint32_t s : m.ruler.beatLines) {
    if (s == kRulerListEnd) break;
    const int64_t x = PositionToX(s, view, spp, m.layout.trackAreaLeft);
    if (x > m.layout.trackAreaLeft && x < m.layout.clientWidthPx) Line(dc, static_cast<int32_t>(x), top, static_cast<int32_t>(x), bottom);
  }
  SelectObject(dc, skin.pens[kPenBlack]);
  for (uint32_t s : m.ruler.measureLines) {
    if (s == kRulerListEnd) break;
    const int64_t x = PositionToX(s, view, spp, m.layout.trackAreaLeft);
    if (x > m.layout.trackAreaLeft && x < m.layout.clientWidthPx) Line(dc, static_cast<int32_t>(x), top, static_cast<int32_t>(x), bottom);
  }
}

// The note area of a row before its bars: background, the row's band and
// the grid lines.
void DrawRowBackground(MultitrackWindow& m, HDC dc, int32_t top, bool odd) {
  Skin& skin = m.set->skin;
  const MultitrackLayout& l = m.layout;
  const int32_t h = l.rowHeightPx;
  const int32_t right = l.clientWidthPx - 1;
  Fill(dc, l.trackAreaLeft, top, right, top + h - 1, skin.brushes[kBrushClassBackground]);
  Fill(dc, l.trackAreaLeft, top + 4, right, top + h - 5, skin.brushes[odd ? kBrushRowDark : kBrushRowLight]);
  DrawGridLines(m, dc, top + 4, top + h - 4);
}

// Draws the two row strips for the view, zoom and size now shown (after
// the ruler walk that lists the grid lines). Without them rows are drawn
// whole.
void PrepareRowStrips(MultitrackWindow& m) {
  const Plugin& p = P(m);
  const MultitrackLayout& l = m.layout;
  const std::array<int64_t, 4> key{p.view.scrollSample, p.view.zoomSamplesPerPixel,
                                   int64_t{l.clientWidthPx} << 16 | l.trackAreaLeft, l.rowHeightPx};
  m.stripKey = {-1, -1, -1, -1};
  if (l.rowHeightPx <= 0 || l.trackAreaLeft >= l.clientWidthPx) return;
  if (!EnsureWindowImage(m.rowStrips, l.clientWidthPx, 2 * l.rowHeightPx)) return;
  // The dotted lines leave their gaps as they are, as over a row drawn in
  // place (the header's text leaves the image's DC transparent).
  SetBkMode(m.rowStrips.dc, TRANSPARENT);
  DrawRowBackground(m, m.rowStrips.dc, 0, false);
  DrawRowBackground(m, m.rowStrips.dc, l.rowHeightPx, true);
  GdiFlush();
  m.stripKey = key;
}

// Copies the row strip into the image: false when none fits the view.
bool CopyRowStrip(MultitrackWindow& m, HDC dc, int32_t top, bool odd) {
  const Plugin& p = P(m);
  const MultitrackLayout& l = m.layout;
  const std::array<int64_t, 4> key{p.view.scrollSample, p.view.zoomSamplesPerPixel,
                                   int64_t{l.clientWidthPx} << 16 | l.trackAreaLeft, l.rowHeightPx};
  if (key != m.stripKey || dc != m.image.dc || m.image.dib.pixels == nullptr || m.rowStrips.dib.pixels == nullptr)
    return false;
  GdiFlush();
  const int32_t h = l.rowHeightPx;
  return CopyDibRect(m.image.dib, l.trackAreaLeft, top, l.clientWidthPx - l.trackAreaLeft, h, m.rowStrips.dib,
                     l.trackAreaLeft, odd ? h : 0) == h;
}

// Draws a track's header at top (the whole header column of the row).
void PaintRowHeader(MultitrackWindow& m, HDC dc, int32_t track, int32_t top, const std::string& nameText,
                    const std::string& routing) {
  Skin& skin = m.set->skin;
  Plugin& p = P(m);
  const MultitrackLayout& l = m.layout;
  const int32_t h = l.rowHeightPx;
  const Size header = UsableSkinSize(skin.sizes, kSkinMtTrack);
  DrawSkinBitmap(skin, dc, 0, top, l.headerRight, std::min(h, header.heightPx), kSkinMtTrack, 0, 0);
  if (h > header.heightPx) Fill(dc, 0, top + header.heightPx, l.headerRight - 1, top + h - 1, skin.brushes[kBrushRowDark]);
  Fill(dc, l.headerRight, top, l.trackAreaLeft - 1, top + h - 1, skin.brushes[kBrushClassBackground]);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kNoteFieldTextRgb);
  SelectObject(dc, skin.trackRowFont ? static_cast<HGDIOBJ>(skin.trackRowFont) : GetStockObject(DEFAULT_GUI_FONT));
  TextIn(dc, TrackNumberText(track), ShiftRect(kRowNumberBox, 0, top), DT_CENTER | DT_VCENTER);
  TextIn(dc, nameText, ShiftRect(kRowNameBox, 0, top),
         static_cast<UINT>(CentreTrackName(p.store.settings.name[track]) ? DT_CENTER : DT_LEFT));
  if (!routing.empty()) {
    SelectObject(dc, skin.hostFont ? static_cast<HGDIOBJ>(skin.hostFont) : GetStockObject(DEFAULT_GUI_FONT));
    TextIn(dc, routing, ShiftRect(kRowNameBox, 0, top), DT_CENTER | DT_BOTTOM);
  }
}

// The header from the track's kept drawing, drawn again first when what it
// shows changed. Rows lower than the text boxes are drawn in place (the
// texts reach past the row there).
void DrawRowHeader(MultitrackWindow& m, HDC dc, int32_t track, int32_t top) {
  Plugin& p = P(m);
  const MultitrackLayout& l = m.layout;
  const int32_t h = l.rowHeightPx;
  const char* name = p.store.settings.name[track];
  const std::string nameText(name, strnlen(name, 63));
  const std::string routing = RoutingText(p.store.settings.outputPort[track], p.store.settings.channel[track]);
  const bool cacheable = dc == m.image.dc && m.image.dib.pixels != nullptr && h > kRowNameBox.bottom &&
                         h > kRowNumberBox.bottom && l.trackAreaLeft > kRowNameBox.right && l.trackAreaLeft > 0;
  if (cacheable && (m.headersRowHeight != h || m.headers.dib.widthPx < l.trackAreaLeft ||
                    m.headers.dib.heightPx < h * kTrackCount)) {
    m.headersRowHeight = -1;
    if (EnsureWindowImage(m.headers, l.trackAreaLeft, h * kTrackCount)) {
      m.headersRowHeight = h;
      for (std::string& k : m.headerKeys) k.clear();
    }
  }
  if (!cacheable || m.headersRowHeight != h) {
    PaintRowHeader(m, dc, track, top, nameText, routing);
    return;
  }
  std::string key = TrackNumberText(track);
  key += '\n';
  key += nameText;
  key += '\n';
  key += routing;
  key += CentreTrackName(name) ? "\nc" : "\nl";
  // The skin it was drawn with (a new skin makes new objects).
  const Skin& skin = m.set->skin;
  for (const void* o : {static_cast<const void*>(skin.bitmaps[kSkinMtTrack].bitmap),
                        static_cast<const void*>(skin.trackRowFont), static_cast<const void*>(skin.hostFont),
                        static_cast<const void*>(skin.brushes[kBrushRowDark]),
                        static_cast<const void*>(skin.brushes[kBrushClassBackground])})
  {
    key += '\n';
    key += std::to_string(reinterpret_cast<uintptr_t>(o));
  }
  key += '\n';
  key += std::to_string(UsableSkinSize(skin.sizes, kSkinMtTrack).heightPx);
  std::string& kept = m.headerKeys[static_cast<size_t>(track)];
  if (kept != key) {
    PaintRowHeader(m, m.headers.dc, track, track * h, nameText, routing);
    kept = key;
  }
  GdiFlush();
  CopyDibRect(m.image.dib, 0, top, l.trackAreaLeft, h, m.headers.dib, 0, track * h);
  // The drawing state the header leaves, as when drawn in place.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kNoteFieldTextRgb);
  HFONT font = routing.empty() ? skin.trackRowFont : skin.hostFont;
  SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
}

void DrawRow(MultitrackWindow& m, HDC dc, int32_t screenRow) {
  Skin& skin = m.set->skin;
  Plugin& p = P(m);
  const MultitrackLayout& l = m.layout;
  const int32_t row = p.view.firstVisibleRow + screenRow;
  if (row < 0 || row >= kTrackCount) return;
  const int32_t track = p.store.rowOrder[row];
  if (!IsValidTrack(track)) return;
  const int32_t top = RowTopY(l, screenRow);
  const int32_t h = l.rowHeightPx;

  // Header: the bitmap, number, name and routing.
  DrawRowHeader(m, dc, track, top);
  // Note area: background, grid lines, bars.
  const int32_t right = l.clientWidthPx - 1;
  if (!CopyRowStrip(m, dc, top, (row & 1) != 0)) DrawRowBackground(m, dc, top, (row & 1) != 0);
  const uint32_t view = p.view.scrollSample;
  const uint32_t spp = p.view.zoomSamplesPerPixel;
  const EventArray& a = p.store.tracks[track];
  BuildNoteBars(a.events, a.count, view, ViewEndPosition(l, view, spp), false, m.bars,
                &m.spans.Spans(track, a.events, a.count, m.dataGeneration << 32 | p.store.changeCount));
  const bool disabled = p.store.settings.disabled[track] != 0;
  // The bars go straight into the image's bits (a drawing holds thousands);
  // what the system still has to draw there is flushed first.
  const bool direct = dc == m.image.dc && m.image.dib.pixels != nullptr;
  if (direct) GdiFlush();
  if (direct) {
    const RowBarPaint paint =
        RowBarPaintFor(p.store.settings.lowNote[track], p.store.settings.noteSpan[track], top, h,
                       p.edit.controllerView.on, disabled, p.view.noteBrushes);
    PaintNoteBars(m.image.dib, m.bars, paint, l, view, spp, l.trackAreaLeft, right);
  } else {
    for (const NoteBar& bar : m.bars) {
      int32_t barTop = 0, barBottom = 0;
      if (!NoteBarRows(bar.note, p.store.settings.lowNote[track], p.store.settings.noteSpan[track], top, h, barTop,
                       barBottom))
        continue;
      const PixelSpan span = NoteBarPixels(bar, l, view, spp);
      const Rgb colour = NoteBarColour(bar.flags, p.edit.controllerView.on, disabled, p.view.noteBrushes, bar.note);
      Fill(dc, std::max(span.left, l.trackAreaLeft), barTop, std::min(span.right, right), barBottom,
           NoteBrush(m, bar.note, colour));
    }
  }
  DrawNoteEditorRow(*m.set, dc, l, screenRow);
  if (disabled) {
    SelectObject(dc, skin.pens[kPenBlack]);
    for (int32_t x = l.trackAreaLeft; x < right + h; x += 20)
      Line(dc, x, top + 4, std::max(x - (h - 8), l.trackAreaLeft), top + h - 4);
  }
  // The current row's bands and the marked range.
  if (row == p.store.currentRow) {
    Fill(dc, l.trackAreaLeft, top + 1, right, top + 3, m.markerBrush);
    Fill(dc, l.trackAreaLeft, top + h - 4, right, top + h - 2, m.markerBrush);
    const PixelSpan range = RangeHighlightPixels(p.view.range, l, view, spp);
    if (range.right >= range.left)
      PatBlt(dc, range.left, top + 4, range.right - range.left + 1, h - 8, DSTINVERT);
  }
  DrawRowPanelControls(*m.set, dc, top, row);
}

void DrawRuler(MultitrackWindow& m, HDC dc) {
  Skin& skin = m.set->skin;
  const MultitrackLayout& l = m.layout;
  const int32_t y = l.rowsBottom;
  DrawWholeSkinBitmap(skin, dc, 0, y, kSkinMtMstrTrack);
  Fill(dc, l.headerRight, y, l.clientWidthPx - 1, l.clientHeightPx - 1, skin.brushes[kBrushRuler]);
  HRGN clip = CreateRectRgn(l.trackAreaLeft, y, l.clientWidthPx, l.clientHeightPx);
  SelectClipRgn(dc, clip);
  SelectObject(dc, skin.pens[kPenBlack]);
  SelectObject(dc, skin.hostFont ? static_cast<HGDIOBJ>(skin.hostFont) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  for (const RulerLine& line : m.ruler.lines) {
    Line(dc, line.x, y + RulerLineTop(line.kind), line.x, l.clientHeightPx);
    const bool number = line.kind == RulerLineKind::kMeasure || (line.kind == RulerLineKind::kBeat && m.ruler.beatNumbers);
    if (!number) continue;
    const std::string text = std::to_string(line.number);
    const int32_t ty = y + (line.kind == RulerLineKind::kMeasure ? kRulerMeasureNumberY : kRulerBeatNumberY);
    TextOutA(dc, line.x + kRulerNumberDx, ty, text.c_str(), static_cast<int>(text.size()));
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

// The now line is exclusive-or'ed into the image, so drawing it again at
// the same x takes it away.
void XorNowLine(MultitrackWindow& m, HDC dc, int32_t x) {
  const MultitrackLayout& l = m.layout;
  if (x < l.trackAreaLeft || x >= l.clientWidthPx) return;
  const int previous = SetROP2(dc, R2_XORPEN);
  SelectObject(dc, m.set->skin.pens[kPenNowLine]);
  Line(dc, x, l.panelBottom, x, l.rowsBottom);
  SetROP2(dc, previous);
}

// Moves the line in the image and copies the two columns to the screen.
void ShowNowLine(MultitrackWindow& m, HDC screen, int32_t oldX) {
  const MultitrackLayout& l = m.layout;
  if (m.image.dc == nullptr || oldX == m.state.nowX) return;
  XorNowLine(m, m.image.dc, oldX);
  XorNowLine(m, m.image.dc, m.state.nowX);
  m.drawnNowX = m.state.nowX;
  if (screen == nullptr) return;
  for (int32_t x : {oldX, m.state.nowX}) {
    if (x >= l.trackAreaLeft && x < l.clientWidthPx)
      BitBlt(screen, x, l.panelBottom, 1, l.rowsBottom - l.panelBottom, m.image.dc, x, l.panelBottom, SRCCOPY);
  }
}

// `dataMayHaveChanged` false only after a change of the view (zoom, scroll,
// locate, range, rows): the tracks' longest notes are then taken as kept.
void DrawAll(MultitrackWindow& m, HWND window, bool dataMayHaveChanged = true) {
  Plugin& p = P(m);
  PanelFollowsCurrentTrack(*m.set);
  LockGuard display(p.locks.display);
  if (dataMayHaveChanged) ++m.dataGeneration;
  m.layout = CurrentLayout(m, window);
  const MultitrackLayout& l = m.layout;
  if (l.clientWidthPx <= 0 || l.clientHeightPx <= 0) return;
  // The image follows the window, whatever screen it grew onto.
  if (!EnsureWindowImage(m.image, l.clientWidthPx, l.clientHeightPx)) return;
  HDC dc = m.image.dc;
  p.view.visibleRowCount = l.visibleRows;
  p.view.firstVisibleRow = ClampFirstRow(p.view.firstVisibleRow, l.visibleRows);
  m.state.nowX = static_cast<int32_t>(std::clamp<int64_t>(
      PositionToX(p.host.nowPosition, p.view.scrollSample, p.view.zoomSamplesPerPixel, l.trackAreaLeft), -1,
      l.clientWidthPx));
  // The rows, the panel and the strip paint their own background; only
  // what lies below the last whole row is cleared here.
  const int32_t rowsEnd = RowTopY(l, l.visibleRows);
  Fill(dc, 0, rowsEnd, l.clientWidthPx - 1, l.rowsBottom - 1, m.set->skin.brushes[kBrushClassBackground]);
  WalkRuler(p.time, p.host.sequenceStartOffset, p.view.scrollSample, p.view.zoomSamplesPerPixel, l.trackAreaLeft,
            l.clientWidthPx - 1, m.ruler);
  PrepareRowStrips(m);
  DrawTitleAndPanel(m, window, dc);
  for (int32_t i = 0; i < l.visibleRows; ++i) DrawRow(m, dc, i);
  DrawRuler(m, dc);
  DrawStepOverlay(*m.set, dc, l);
  XorNowLine(m, dc, m.state.nowX);
  m.drawnNowX = m.state.nowX;
  ClearPageTurn(m.state);
  WindowDc screen(window);
  if (!screen) return;
  BitBlt(screen.get(), 0, 0, l.clientWidthPx, l.clientHeightPx, dc, 0, 0, SRCCOPY);
}

// The list scrolled by one row (delta +1: down, -1: up) with nothing else
// changed: the unchanged rows are copied one row over into the spare image,
// the row that came into view, the old and new current rows and the panel
// (it shows the current track) are drawn there, and the images flip. False
// when that cannot be done (the layout changed, step mode's overlay, a
// missing image): the caller then redraws everything.
MultitrackModes ModesOf(const MultitrackWindow& m);

bool FlipOneRow(MultitrackWindow& m, HWND window, int32_t delta, int32_t oldCurrentRow) {
  Plugin& p = P(m);
  if (delta != 1 && delta != -1) return false;
  if (ModesOf(m).stepMode) return false;
  PanelFollowsCurrentTrack(*m.set);
  LockGuard display(p.locks.display);
  const MultitrackLayout l = CurrentLayout(m, window);
  const MultitrackLayout& was = m.layout;
  if (l.clientWidthPx != was.clientWidthPx || l.clientHeightPx != was.clientHeightPx ||
      l.rowHeightPx != was.rowHeightPx || l.visibleRows < 2 || m.image.dc == nullptr)
    return false;
  if (!EnsureWindowImage(m.spare, m.image.dib.widthPx, m.image.dib.heightPx)) return false;
  if (m.spare.dib.widthPx != m.image.dib.widthPx || m.spare.dib.heightPx != m.image.dib.heightPx) return false;
  const int32_t w = l.clientWidthPx, h = l.rowHeightPx;
  const int32_t rowsEnd = RowTopY(l, l.visibleRows);
  GdiFlush();
  // What stays: below the rows, and the rows that only move.
  CopyDibRect(m.spare.dib, 0, rowsEnd, w, l.clientHeightPx - rowsEnd, m.image.dib, 0, rowsEnd);
  const int32_t moved = rowsEnd - l.panelBottom - h;
  if (delta > 0) {
    CopyDibRect(m.spare.dib, 0, l.panelBottom, w, moved, m.image.dib, 0, l.panelBottom + h);
  } else {
    CopyDibRect(m.spare.dib, 0, l.panelBottom + h, w, moved, m.image.dib, 0, l.panelBottom);
  }
  std::swap(m.image, m.spare);
  HDC dc = m.image.dc;
  DrawTitleAndPanel(m, window, dc);
  const int32_t first = p.view.firstVisibleRow;
  const int32_t fresh = delta > 0 ? l.visibleRows - 1 : 0;
  std::array<int32_t, 3> rows{fresh, oldCurrentRow - first, p.store.currentRow - first};
  for (size_t i = 0; i < rows.size(); ++i) {
    const int32_t r = rows[i];
    if (r < 0 || r >= l.visibleRows || (i > 0 && r == rows[0]) || (i == 2 && r == rows[1])) continue;
    DrawRow(m, dc, r);
    // The now line over the row drawn again (the moved rows keep theirs).
    if (m.state.nowX >= l.trackAreaLeft && m.state.nowX < l.clientWidthPx) {
      const int previous = SetROP2(dc, R2_XORPEN);
      SelectObject(dc, m.set->skin.pens[kPenNowLine]);
      const int32_t top = RowTopY(l, r);
      Line(dc, m.state.nowX, top, m.state.nowX, std::min(top + h, l.rowsBottom));
      SetROP2(dc, previous);
    }
  }
  WindowDc screen(window);
  if (screen) BitBlt(screen.get(), 0, 0, l.clientWidthPx, l.clientHeightPx, dc, 0, 0, SRCCOPY);
  return true;
}

// After a change that can only have moved the now line, changed the current
// row (its range highlight) and what the panel shows: those are drawn again
// and only their rectangles copied to the window. Everything is redrawn
// when the view moved or the window changed.
void RedrawCurrentRow(MultitrackWindow& m, HWND window, uint32_t viewBefore, uint32_t zoomBefore) {
  Plugin& p = P(m);
  const MultitrackLayout l = CurrentLayout(m, window);
  const MultitrackLayout& was = m.layout;
  if (p.view.scrollSample != viewBefore || p.view.zoomSamplesPerPixel != zoomBefore ||
      l.clientWidthPx != was.clientWidthPx || l.clientHeightPx != was.clientHeightPx ||
      l.rowHeightPx != was.rowHeightPx || m.image.dc == nullptr || ModesOf(m).stepMode) {
    DrawAll(m, window, false);
    return;
  }
  PanelFollowsCurrentTrack(*m.set);
  LockGuard display(p.locks.display);
  WindowDc screen(window);
  HDC dc = m.image.dc;
  // The line moves in the image from where it was drawn.
  m.state.nowX = static_cast<int32_t>(std::clamp<int64_t>(
      PositionToX(p.host.nowPosition, p.view.scrollSample, p.view.zoomSamplesPerPixel, l.trackAreaLeft), -1,
      l.clientWidthPx));
  if (m.drawnNowX != m.state.nowX) ShowNowLine(m, screen.get(), m.drawnNowX);
  const int32_t row = p.store.currentRow - p.view.firstVisibleRow;
  if (p.store.currentRow >= 0 && row >= 0 && row < l.visibleRows) {
    DrawRow(m, dc, row);
    const int32_t top = RowTopY(l, row);
    if (m.state.nowX >= l.trackAreaLeft && m.state.nowX < l.clientWidthPx) {
      const int previous = SetROP2(dc, R2_XORPEN);
      SelectObject(dc, m.set->skin.pens[kPenNowLine]);
      Line(dc, m.state.nowX, top, m.state.nowX, std::min(top + l.rowHeightPx, l.rowsBottom));
      SetROP2(dc, previous);
    }
    if (screen) BitBlt(screen.get(), 0, top, l.clientWidthPx, l.rowHeightPx, dc, 0, top, SRCCOPY);
  }
  DrawTitleAndPanel(m, window, dc);
  if (screen) BitBlt(screen.get(), 0, 0, l.clientWidthPx, l.panelBottom, dc, 0, 0, SRCCOPY);
}

// Asks the window thread to centre on the now position and redraw.
constexpr UINT kMsgCenterAndRedraw = WM_APP + 15;

// The redraw worker's and the position thread's now-line step.
void MoveNowLineFromWorker(WindowSet& w, uint32_t position) {
  HWND window = w.windows.multitrack;
  if (window == nullptr || w.plugin == nullptr) return;
  MultitrackWindow* m = StateOf(window);
  if (m == nullptr) return;
  Plugin& p = *w.plugin;
  LockGuard display(p.locks.display);
  const int32_t oldX = m->drawnNowX;
  const uint32_t mode = p.host.transportMode;
  if (mode == 1 || mode == 11) {
    FollowMetronome(w, window, position);
    const ViewRedraw r = FollowPlayback(p, m->state, m->layout, position);
    if (r.page) {
      if (w.windows.main != nullptr) PostMessageA(w.windows.main, WM_USER, 0, 0);  // full redraw
      return;
    }
    if (!r.nowLine) return;
  } else {
    const NowLineDecision d = DecideMoveNowLine(p.host.nowPosition, m->layout, p.view.scrollSample,
                                                p.view.zoomSamplesPerPixel, oldX);
    if (d.action == NowLineAction::kCenter) {
      PostMessageA(window, kMsgCenterAndRedraw, 0, 0);
      return;
    }
    m->state.nowX = d.x;
  }
  if (!IsWindowVisible(window)) {
    ShowNowLine(*m, nullptr, oldX);
    return;
  }
  WindowDc screen(window);
  ShowNowLine(*m, screen.get(), oldX);
}

// ---------------------------------------------------------------------------
// Input.

MultitrackModes ModesOf(const Plugin& p) {
  MultitrackModes m;
  m.transportMode = p.host.transportMode;
  m.selectMode = p.edit.selectMode;
  m.controllerView = p.edit.controllerView.on;
  m.rangeMarked = IsMarked(p.view.range);
  for (int32_t t = 0; t < kTrackCount && !m.anyTrackArmed; ++t) m.anyTrackArmed = p.store.settings.recordInput[t] >= 0;
  NoteEditorModes(p, m);
  FillStepModes(p, m);
  return m;
}

MultitrackModes ModesOf(const MultitrackWindow& m) {
  MultitrackModes modes = ModesOf(*m.set->plugin);
  modes.gestureRunning = modes.gestureRunning || m.gesture != MtGesture::kNone;
  modes.scrubbing = modes.scrubbing || m.gesture == MtGesture::kRightHold;
  return modes;
}

MultitrackActionContext ContextOf(MultitrackWindow& m, Point mouse, bool shift) {
  MultitrackActionContext c;
  c.layout = m.layout;
  c.smallestRowPx = m.set->skin.layout.smallestRowHeight;
  c.largestRowPx = LargestRowHeight(m.set->skin.layout, m.set->screen.heightPx);
  c.mouse = mouse;
  c.shift = shift;
  return c;
}

// A popup of the list at the mouse + 4; the chosen id, or 0.
int32_t ShowPopup(MultitrackWindow& m, HWND window, const MenuList& items, Point mouse) {
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return 0;
  for (const MenuItem& item : items) {
    if (HasFlag(item, kMenuSeparator)) {
      AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (HasFlag(item, kMenuChecked)) flags |= MF_CHECKED;
    if (HasFlag(item, kMenuGrayed)) flags |= MF_GRAYED;
    if (HasFlag(item, kMenuNewColumn)) flags |= MF_MENUBARBREAK;
    AppendMenuA(popup, flags, static_cast<UINT_PTR>(item.id), item.text.c_str());
  }
  POINT at{mouse.x + 4, mouse.y + 4};
  ClientToScreen(window, &at);
  ReleaseMouseConfinement();
  m.set->inPopup = true;
  const int chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window, nullptr);
  m.set->inPopup = false;
  DestroyMenu(popup);
  return chosen;
}

void ShowTrackList(MultitrackWindow& m, HWND window, Point mouse) {
  Plugin& p = P(m);
  SendHostService(p, kSvcBeforeUpdate, 0);
  const int32_t chosen = ShowPopup(m, window, TrackListMenu(p.store), mouse);
  if (chosen > 0) {
    const RowMove move = ScrollRowToTop(chosen - 1, m.layout.visibleRows);
    p.view.firstVisibleRow = move.firstRow;
    SetCurrentRow(p, move.currentRow, false, CurrentRowSteps{});
  }
  SendHostService(p, kSvcAfterUpdate, 0);
}

void ShowTrackPopup(MultitrackWindow& m, HWND window, Point mouse) {
  Plugin& p = P(m);
  const int32_t row = p.store.currentRow;
  if (row < 0 || row >= kTrackCount) return;
  const int32_t track = p.store.rowOrder[row];
  if (!IsValidTrack(track)) return;
  const TrackSettings& s = p.store.settings;
  TrackPopupFacts f;
  f.port = s.outputPort[track];
  f.channel = s.channel[track];
  f.bank = s.bank[track];
  f.programShown = s.program[track];
  f.instrument = std::string(s.instrumentName[track], strnlen(s.instrumentName[track], 127));
  f.disabled = s.disabled[track] != 0;
  f.stopped = p.host.transportMode == 0;
  f.clickTrackExists = p.view.clickTrack >= 0;
  f.isClickTrack = p.view.clickTrack == track;
  FillTrackPatchFacts(p, track, f);
  const int32_t chosen = ShowPopup(m, window, TrackPopupMenu(f), mouse);
  switch (chosen) {
    case kPopupDisableTrack: ToggleDisableTrack(p, track, KeyDown(VK_CONTROL)); break;
    case kPopupCopySettings: CopySettingsToMarked(p, track, true); break;
    case kPopupCopySettingsNoLabel: CopySettingsToMarked(p, track, false); break;
    default:  // port, channel, bank and program; the click-track items
      if (!RunTrackPatchPopupItem(*m.set, track, chosen)) CarryClickTrackItem(p, chosen);
      break;
  }
}

// ---------------------------------------------------------------------------
// Gestures: what runs between a press and its release.

Rect StripRect(const MultitrackLayout& l) { return Rect{0, l.rowsBottom, l.clientWidthPx - 1, l.clientHeightPx - 1}; }
Rect RowsRect(const MultitrackLayout& l) { return Rect{0, l.panelBottom, l.clientWidthPx - 1, l.rowsBottom - 1}; }
Rect NoteAreaRect(const MultitrackLayout& l) {
  return Rect{l.trackAreaLeft, l.panelBottom, l.clientWidthPx - 1, l.rowsBottom - 1};
}

// The focus rectangle of a row reorder, one row high across the window;
// drawing it again at the same place takes it away.
void XorReorderRect(MultitrackWindow& m, HWND window, int32_t top) {
  if (top < 0) return;
  WindowDc screen(window);
  if (!screen) return;
  RECT r{0, top, m.layout.clientWidthPx, top + m.layout.rowHeightPx};
  DrawFocusRect(screen.get(), &r);
}

void MoveReorderRect(MultitrackWindow& m, HWND window, int32_t top) {
  if (top == m.reorderTop) return;
  XorReorderRect(m, window, m.reorderTop);
  m.reorderTop = top;
  XorReorderRect(m, window, m.reorderTop);
}

HCURSOR RestingCursor(MultitrackWindow& m) {
  const Plugin& p = P(m);
  if (p.host.transportMode == 6) {
    if (HCURSOR live = PluginCursor(m.set->skin, kCursorLiveMode)) return live;
  }
  return LoadCursor(nullptr, IDC_ARROW);
}

// Ends the running gesture: the capture and the pointer clip are given
// back, the reorder rectangle is taken away, a scrub ends with its cursor.
// Safe to call at any time (also from the capture-change message the
// release itself causes).
void EndGesture(MultitrackWindow& m, HWND window) {
  const MtGesture g = m.gesture;
  if (g == MtGesture::kNone) return;
  m.gesture = MtGesture::kNone;
  if (g == MtGesture::kRowReorder) {
    XorReorderRect(m, window, m.reorderTop);
    m.reorderTop = -1;
    m.reorderFrom = -1;
  }
  ReleaseMouseConfinement();
  if (GetCapture() == window) ReleaseCapture();
  if (g == MtGesture::kRightHold || g == MtGesture::kRowReorder) SetCursor(RestingCursor(m));
}

void BeginGesture(MultitrackWindow& m, HWND window, MtGesture g, const Rect& clip) {
  EndGesture(m, window);
  SetCapture(window);
  m.gesture = g;
  ClipCursorToClient(window, clip, 0, 0);
}

// The now position to the mouse x in the strip (LocateToMouse), scrolling
// the view when the mouse is at an edge; during a range drag the dragged
// edge follows.
void StripFollowMouse(MultitrackWindow& m, HWND window, Point pt) {
  Plugin& p = P(m);
  const bool dragging = m.gesture == MtGesture::kRangeDrag;
  const EdgeScroll e =
      HorizontalEdgeScroll(pt.x, m.layout, p.view.scrollSample, p.view.zoomSamplesPerPixel, dragging);
  if (e.scrolls) {
    p.view.scrollSample = e.viewStart;
    if (p.edit.gridLink) {
      Locate(p, e.nowPosition, 50);
    } else {
      p.host.nowPosition = e.nowPosition;
      SendHostService(p, kSvcLocate, static_cast<int32_t>(e.nowPosition));
    }
    POINT at{e.pointerX, pt.y};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    Sleep(20);
  } else {
    const MultitrackActionContext c = ContextOf(m, pt, false);
    RunMultitrackAction(p, m.state, MtDecision{MtAction::kLocateToMouse, 0}, c);
  }
  if (dragging) DragRangeEdge(p, m.rangeAnchor, false);
}

void GestureMove(MultitrackWindow& m, HWND window, Point pt) {
  Plugin& p = P(m);
  switch (m.gesture) {
    case MtGesture::kStripHold:
    case MtGesture::kRangeDrag: {
      if (m.gesture == MtGesture::kStripHold) {
        if (p.edit.selectMode) return;
        m.gesture = MtGesture::kRangeDrag;
        m.rangeAnchor = p.host.nowPosition;
        DragRangeEdge(p, m.rangeAnchor, false);
      }
      const uint32_t viewBefore = p.view.scrollSample, zoomBefore = p.view.zoomSamplesPerPixel;
      StripFollowMouse(m, window, pt);
      RedrawCurrentRow(m, window, viewBefore, zoomBefore);
      return;
    }
    case MtGesture::kRowReorder:
    case MtGesture::kFollowRows: {
      const int32_t scroll = VerticalEdgeScroll(pt.y, m.layout);
      if (scroll != 0) {
        const int32_t first = ClampFirstRow(p.view.firstVisibleRow + scroll, m.layout.visibleRows);
        if (first != p.view.firstVisibleRow) {
          XorReorderRect(m, window, m.reorderTop);
          p.view.firstVisibleRow = first;
          DrawAll(m, window, false);
          XorReorderRect(m, window, m.reorderTop);
          Sleep(20);
        }
      }
      const int32_t screenRow = std::clamp((pt.y - m.layout.panelBottom) / std::max(m.layout.rowHeightPx, 1), 0,
                                           std::max(m.layout.visibleRows - 1, 0));
      if (m.gesture == MtGesture::kRowReorder) {
        MoveReorderRect(m, window, RowTopY(m.layout, screenRow));
      } else if (SetCurrentRow(p, p.view.firstVisibleRow + screenRow, false, CurrentRowSteps{})) {
        DrawAll(m, window, false);
      }
      return;
    }
    case MtGesture::kRightHold: {
      // The scrub follows the mouse: the now position goes with it.
      const MultitrackActionContext c = ContextOf(m, pt, false);
      RunMultitrackAction(p, m.state, MtDecision{MtAction::kLocateToMouse, 0}, c);
      return;
    }
    case MtGesture::kNone: return;
  }
}

void GestureRelease(MultitrackWindow& m, HWND window, Point pt) {
  Plugin& p = P(m);
  const MtGesture g = m.gesture;
  if (g == MtGesture::kRangeDrag) {
    StripFollowMouse(m, window, pt);
  } else if (g == MtGesture::kRowReorder) {
    const int32_t screenRow = std::clamp((pt.y - m.layout.panelBottom) / std::max(m.layout.rowHeightPx, 1), 0,
                                         std::max(m.layout.visibleRows - 1, 0));
    const int32_t from = m.reorderFrom;
    EndGesture(m, window);
    ReorderRow(p, from, p.view.firstVisibleRow + screenRow);
  }
  EndGesture(m, window);
  DrawAll(m, window);
}

// The Delete key over a marked range (the range part of the note editor's
// keys): the range of the current row's track, the marked tracks or with
// Ctrl every row's track; Shift closes the gap. False when it is not such a
// key, so the note editor takes it.
bool RunRangeKey(Plugin& p, int32_t key) {
  if (key != kKeyDelete || !IsMarked(p.view.range) || p.host.transportMode != 0) return false;
  const bool ctrl = KeyDown(VK_CONTROL);
  if (p.edit.controllerView.on) {
    DeleteControllerRange(p, ctrl);
  } else {
    RangeDeleteOptions o;
    o.allRows = ctrl;
    o.closeGap = KeyDown(VK_SHIFT);
    DeleteMarkedRange(p, o);
  }
  return true;
}

// The right-button hold in the rows: the now position to the mouse and the
// scrub cursor until the release. The note editor's scrub sounds the notes.
void BeginRightHold(MultitrackWindow& m, HWND window, Point pt) {
  BeginGesture(m, window, MtGesture::kRightHold, NoteAreaRect(m.layout));
  const MultitrackActionContext c = ContextOf(m, pt, false);
  RunMultitrackAction(P(m), m.state, MtDecision{MtAction::kLocateToMouse, 0}, c);
  if (HCURSOR scrub = PluginCursor(m.set->skin, kCursorScrub)) SetCursor(scrub);
}

// The label prompt for the current row's track; with `continuing` (Ctrl at
// the click) the next row becomes current and the prompt repeats for it
// until the user cancels.
void RunLabelPrompts(MultitrackWindow& m, HWND window, bool continuing) {
  Plugin& p = P(m);
  for (;;) {
    const int32_t row = p.store.currentRow;
    if (row < 0 || row >= kTrackCount) return;
    POINT at{m.layout.headerRight, RowTopY(m.layout, row - p.view.firstVisibleRow)};
    ClientToScreen(window, &at);
    const Rect screen = m.set->screen.virtualScreen;
    if (!PromptTrackLabel(p, p.store.rowOrder[row], LabelPromptRect(at.x, at.y, screen))) return;
    if (!continuing) return;
    const RowMove next = NextRow(p.view.firstVisibleRow, row, std::max(m.layout.visibleRows, 1));
    if (next.changed) {
      p.view.firstVisibleRow = next.firstRow;
      SetCurrentRow(p, next.currentRow, false, CurrentRowSteps{});
    }
    DrawAll(m, window);
  }
}

// Actions after which, unless the view moved, only the now line, the
// current row and the panel can look different.
bool ChangesCurrentRowOnly(MtAction a) {
  switch (a) {
    case MtAction::kLocateHome:
    case MtAction::kLocateToEnd:
    case MtAction::kLocateRangeStart:
    case MtAction::kLocateRangeEnd:
    case MtAction::kLocatePreviousNote:
    case MtAction::kLocateNextNote:
    case MtAction::kNudgeNowLeft:
    case MtAction::kNudgeNowRight:
    case MtAction::kLocateToMouse:
    case MtAction::kStripPress:
    case MtAction::kMarkStartAtNow:
    case MtAction::kMarkEndAtNow:
    case MtAction::kMarkToTrackEndFromNow:
    case MtAction::kMarkToTrackEndFromZero:
    case MtAction::kClearRange: return true;
    default: return false;
  }
}

// Actions after which the tracks' events are as they were.
bool ChangesViewOnly(MtAction a) {
  switch (a) {
    case MtAction::kNone:
    case MtAction::kTogglePlay:
    case MtAction::kToggleLiveMode:
    case MtAction::kStop:
    case MtAction::kAltDown:
    case MtAction::kLocateHome:
    case MtAction::kLocateToEnd:
    case MtAction::kLocateRangeStart:
    case MtAction::kLocateRangeEnd:
    case MtAction::kLocatePreviousNote:
    case MtAction::kLocateNextNote:
    case MtAction::kNudgeNowLeft:
    case MtAction::kNudgeNowRight:
    case MtAction::kPreviousTempoEntry:
    case MtAction::kNextTempoEntry:
    case MtAction::kLocateToMouse:
    case MtAction::kCenterOnNow:
    case MtAction::kMarkStartAtNow:
    case MtAction::kMarkEndAtNow:
    case MtAction::kMarkToTrackEndFromNow:
    case MtAction::kMarkToTrackEndFromZero:
    case MtAction::kClearRange:
    case MtAction::kPreviousRow:
    case MtAction::kNextRow:
    case MtAction::kPageUp:
    case MtAction::kPageDown:
    case MtAction::kFirstRow:
    case MtAction::kLastRow:
    case MtAction::kMoveCurrentRowUp:
    case MtAction::kMoveCurrentRowDown:
    case MtAction::kZoomIn:
    case MtAction::kZoomOut:
    case MtAction::kZoomAllIn:
    case MtAction::kZoomAllOut:
    case MtAction::kZoomTo:
    case MtAction::kScrollRowsUp:
    case MtAction::kScrollRowsDown:
    case MtAction::kStripPress:
    case MtAction::kStripEdgeScroll:
    case MtAction::kFollowRowWhilePlaying: return true;
    default: return false;
  }
}

void Carry(MultitrackWindow& m, HWND window, const MtDecision& d, Point mouse, bool shift) {
  Plugin& p = P(m);
  if (d.action == MtAction::kZoomMenu) {
    const int32_t chosen = ShowPopup(m, window, ZoomMenu(p.view.zoomSamplesPerPixel), mouse);
    if (chosen > 0) {
      const MultitrackActionContext c = ContextOf(m, mouse, shift);
      RunMultitrackAction(p, m.state, MtDecision{MtAction::kZoomTo, chosen}, c);
    }
    DrawAll(m, window);
    return;
  }
  if (d.action == MtAction::kTrackPopupMenu) {
    ShowTrackPopup(m, window, mouse);
    DrawAll(m, window);
    return;
  }
  if (d.action == MtAction::kLabelPrompt) {
    RunLabelPrompts(m, window, d.value != 0);
    DrawAll(m, window);
    return;
  }
  if (d.action == MtAction::kRecordArmMenu) {
    const int32_t row = p.store.currentRow;
    const int32_t track = row >= 0 && row < kTrackCount && IsValidTrack(p.store.rowOrder[row]) ? p.store.rowOrder[row] : -1;
    if (track < 0) return;
    const int32_t input = Ask(p, &WindowNotices::recordArmMenu, int32_t{-1}, int32_t{-1});
    if (input >= 0) ArmTrack(p, track, input);
    DrawAll(m, window);
    return;
  }
  if (d.action == MtAction::kStripPress) {
    Carry(m, window, MtDecision{MtAction::kLocateToMouse, 0}, mouse, shift);
    BeginGesture(m, window, MtGesture::kStripHold, StripRect(m.layout));
    return;
  }
  if (d.action == MtAction::kStripEdgeScroll) {
    StripFollowMouse(m, window, mouse);
    DrawAll(m, window, false);
    return;
  }
  if (d.action == MtAction::kStartRowReorder) {
    const int32_t screenRow = ScreenRowAtY(m.layout, mouse.y);
    if (screenRow < 0) return;
    BeginGesture(m, window, MtGesture::kRowReorder, RowsRect(m.layout));
    m.reorderFrom = p.view.firstVisibleRow + screenRow;
    SetCursor(LoadCursor(nullptr, IDC_SIZENS));
    MoveReorderRect(m, window, RowTopY(m.layout, screenRow));
    return;
  }
  if (d.action == MtAction::kFollowRowWhilePlaying) {
    BeginGesture(m, window, MtGesture::kFollowRows, RowsRect(m.layout));
    return;
  }
  if (d.action == MtAction::kNoteEditor && RunRangeKey(p, d.value)) {
    DrawAll(m, window);
    return;
  }
  if (NoteEditorCarry(*m.set, window, d, mouse, m.layout)) return;
  const MultitrackActionContext c = ContextOf(m, mouse, shift);
  const int32_t firstBefore = p.view.firstVisibleRow, currentBefore = p.store.currentRow;
  const uint32_t viewBefore = p.view.scrollSample, zoomBefore = p.view.zoomSamplesPerPixel;
  const ActionResult r = RunMultitrackAction(p, m.state, d, c);
  const bool rowStep = d.action == MtAction::kNextRow || d.action == MtAction::kPreviousRow ||
                       d.action == MtAction::kMoveCurrentRowUp || d.action == MtAction::kMoveCurrentRowDown ||
                       d.action == MtAction::kScrollRowsUp || d.action == MtAction::kScrollRowsDown;
  if (r.handled && rowStep && !r.rowHeightChanged &&
      FlipOneRow(m, window, p.view.firstVisibleRow - firstBefore, currentBefore))
    return;
  if (!r.handled) {
    if (CarryStepAction(*m.set, window, m.layout, m.ruler, d, mouse)) {
      DrawAll(m, window);
      return;
    }
    return (void)CarryPanelAction(*m.set, window, d, mouse);
  }
  if (r.rowHeightChanged) {
    RECT wr{};
    GetWindowRect(window, &wr);
    const int32_t room = m.set->screen.virtualScreen.bottom + 1 - wr.top;
    const MultitrackLayout l = LayOutMultitrack(m.set->skin.layout, Size{m.layout.clientWidthPx, m.layout.clientHeightPx},
                                                p.view.trackRowHeightPx);
    const int32_t client = RefitClientHeight(l, p.view.trackRowHeightPx, room);
    RECT cr{};
    GetClientRect(window, &cr);
    SetWindowPos(window, nullptr, 0, 0, wr.right - wr.left, (wr.bottom - wr.top) - cr.bottom + client,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (ChangesCurrentRowOnly(d.action) && p.store.currentRow == currentBefore && !r.rowHeightChanged) {
    RedrawCurrentRow(m, window, viewBefore, zoomBefore);
    return;
  }
  DrawAll(m, window, !ChangesViewOnly(d.action));
}

Point MouseOf(LPARAM lParam) { return Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Gives back what the window keeps and hands its messages back to the class
// (at ReleaseMultitrackWindow, or when the window is destroyed without it).
void FreeWindowState(HWND window) {
  MultitrackWindow* raw = StateOf(window);
  if (raw == nullptr) return;
  std::unique_ptr<MultitrackWindow> m(raw);
  if (m->set != nullptr) DetachPanelView(*m->set, window);
  Plugin* p = m->set != nullptr ? m->set->plugin : nullptr;
  if (p != nullptr) {
    LockGuard display(p->locks.display);
    p->ui.draws.moveNowLine = nullptr;
    RemovePropA(window, kStateProperty);
  } else {
    RemovePropA(window, kStateProperty);
  }
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m->classProc));
  ReleaseOffscreenImage(m->image);
  ReleaseOffscreenImage(m->spare);
  ReleaseOffscreenImage(m->headers);
  ReleaseOffscreenImage(m->rowStrips);
  if (p != nullptr) ReleaseNoteEditor(*p);
  for (HBRUSH b : m->noteBrushes)
    if (b != nullptr) DeleteObject(b);
  if (m->greyBrush) DeleteObject(m->greyBrush);
  if (m->markerBrush) DeleteObject(m->markerBrush);
}

LRESULT CALLBACK MultitrackWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MultitrackWindow* m = StateOf(window);
  if (m == nullptr || m->set == nullptr || m->set->plugin == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  Plugin& p = P(*m);
  const bool editorGestureBefore = NoteEditorGestureRunning(p) && m->gesture == MtGesture::kNone;
  LRESULT taken = 0;
  const bool editorTook = NoteEditorMessage(*m->set, window, message, wParam, lParam, m->layout, taken);
  // The note editor's gesture ended (its final edit done, its cursor given
  // back): the mouse is released only now, since a capture change during
  // the gesture cancels it.
  if (editorGestureBefore && !NoteEditorGestureRunning(p) && GetCapture() == window) ReleaseCapture();
  if (editorTook) return taken;
  switch (message) {
    case WM_PAINT: {
      // Changes of the tracks raise the store's change count, which the
      // kept facts compare; a paint alone changes nothing.
      PaintDc paint(window);
      DrawAll(*m, window, false);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_NCDESTROY: {
      const WNDPROC classProc = m->classProc;
      FreeWindowState(window);
      return CallWindowProcA(classProc, window, message, wParam, lParam);
    }
    case kMsgCenterAndRedraw:
      CenterOnNow(p, m->state, m->layout);
      DrawAll(*m, window);
      return 0;
    case WM_SIZING: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      RECT wr{}, cr{};
      GetWindowRect(window, &wr);
      GetClientRect(window, &cr);
      const int32_t frameHeight = (wr.bottom - wr.top) - cr.bottom;
      const int32_t fixed = m->layout.panelBottom + m->layout.rulerHeight;
      const int32_t rowsArea = (r->bottom - r->top) - frameHeight - fixed;
      const int32_t room = m->set->screen.virtualScreen.bottom + 1 - r->top - frameHeight - fixed;
      const int32_t snapped = SnapRowsAreaHeight(rowsArea, std::max(p.view.trackRowHeightPx, 1), room);
      if (wParam == WMSZ_TOP || wParam == WMSZ_TOPLEFT || wParam == WMSZ_TOPRIGHT) {
        r->top = r->bottom - (snapped + fixed + frameHeight);
      } else {
        r->bottom = r->top + snapped + fixed + frameHeight;
      }
      return TRUE;
    }
    case WM_SIZE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      m->focused = message == WM_SETFOCUS;
      InvalidateRect(window, nullptr, FALSE);
      break;
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      p.view.multiTrackVisible = false;
      return 0;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      EndGesture(*m, window);
      ReleaseMouseConfinement();
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) EndGesture(*m, window);
      break;
    case WM_SHOWWINDOW:
      if (wParam == FALSE) EndGesture(*m, window);
      break;
    case WM_MOUSEACTIVATE:
      m->pressActivation = true;
      m->pressFoundActive = m->set->active == window;
      break;
    case WM_SETCURSOR:
      // A gesture keeps its cursor while the pointer moves.
      if (m->gesture == MtGesture::kRightHold || m->gesture == MtGesture::kRowReorder) return TRUE;
      if (LOWORD(lParam) == HTCLIENT && SetStepCursor(*m->set, window)) return TRUE;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (m->gesture != MtGesture::kNone) {
        const bool right = m->gesture == MtGesture::kRightHold;
        if (right == (message == WM_RBUTTONUP)) GestureRelease(*m, window, MouseOf(lParam));
        return 0;
      }
      if (HandleStepMessage(*m->set, window, m->layout, message, wParam, lParam)) return 0;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Alt's notice once per press, not with the key's auto-repeat.
      if (wParam == VK_MENU && (lParam & (LPARAM{1} << 30)) != 0) return 0;
      MultitrackKey key;
      key.key = static_cast<int32_t>(wParam);
      key.shift = KeyDown(VK_SHIFT);
      key.ctrl = KeyDown(VK_CONTROL);
      key.alt = message == WM_SYSKEYDOWN || KeyDown(VK_MENU);
      Carry(*m, window, DecideKey(key, ModesOf(*m)), m->set->skin.mouse, key.shift);
      return 0;
    }
    case WM_CHAR:
      Carry(*m, window, DecideCharacter(static_cast<char32_t>(wParam), ModesOf(*m)), m->set->skin.mouse, false);
      return 0;
    case WM_MOUSEWHEEL: {
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(window, &at);
      const Point pt{at.x, at.y};
      const MtHit hit = HitTestMultitrack(pt, m->layout, p.view.firstVisibleRow);
      const PressModifiers mods{KeyDown(VK_SHIFT), KeyDown(VK_CONTROL), KeyDown(VK_MENU)};
      Carry(*m, window, DecideWheel(hit, GET_WHEEL_DELTA_WPARAM(wParam), mods, m->gesture != MtGesture::kNone), pt,
            mods.shift);
      return 0;
    }
    case WM_MOUSEMOVE:
      RecordMousePosition(m->set->skin, window, lParam);
      if (m->gesture != MtGesture::kNone) {
        GestureMove(*m, window, MouseOf(lParam));
        return 0;
      }
      StepMouseMove(*m->set, window, m->layout, MouseOf(lParam));
      break;
    case WM_LBUTTONDOWN: {
      RecordMousePosition(m->set->skin, window, lParam);
      const Point pt = MouseOf(lParam);
      if (pt.y < m->set->skin.layout.titleBarHeight) {
        if (PointInRect(m->set->skin, TitleBarCloseRect(m->set->skin, window), 0, 0)) {
          SendMessageA(window, WM_CLOSE, 0, 0);
        } else {
          StartWindowDrag(m->set->skin, m->set->windows, window);
        }
        return 0;
      }
      const MtHit hit = HitTestMultitrack(pt, m->layout, p.view.firstVisibleRow);
      const PressModifiers mods{(wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0, KeyDown(VK_MENU)};
      if (StepLeftPress(*m->set, window, m->layout, m->ruler, pt, mods.alt)) return 0;
      const bool wasActive = m->pressActivation ? m->pressFoundActive : m->set->active == window;
      m->pressActivation = false;
      const bool clickTrack = hit.row >= 0 && p.store.rowOrder[hit.row] == p.view.clickTrack;
      const LeftPressDecision d =
          DecideLeftPress(hit, mods, ModesOf(*m), wasActive, clickTrack, pt, m->layout, p.view.scrollSample);
      if (d.activate) SetFocus(window);
      if (d.then.action == MtAction::kPanel &&
          RectContains(kPanelRects[kPanelTrackMenu], pt, 0, m->set->skin.layout.titleBarHeight)) {
        ShowTrackList(*m, window, pt);
        DrawAll(*m, window);
        return 0;
      }
      if (d.makeCurrent >= 0) SetCurrentRow(p, d.makeCurrent, mods.shift, CurrentRowSteps{});
      Carry(*m, window, d.then, pt, mods.shift);
      // Carry drew what a locate or a strip press changed; anything else is
      // drawn again in full.
      if (!(ChangesCurrentRowOnly(d.then.action) && d.makeCurrent < 0))
        DrawAll(*m, window, !ChangesViewOnly(d.then.action));
      if (m->gesture == MtGesture::kRowReorder) XorReorderRect(*m, window, m->reorderTop);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      RecordMousePosition(m->set->skin, window, lParam);
      const Point pt = MouseOf(lParam);
      const MtHit hit = HitTestMultitrack(pt, m->layout, p.view.firstVisibleRow);
      if (StepRightPress(*m->set, window, m->layout, pt)) return 0;
      const bool onPlay = hit.area == MtArea::kPanel &&
                          RectContains(kPanelRects[kPanelPlay], pt, 0, m->set->skin.layout.titleBarHeight);
      MtDecision d = DecideRightPress(hit, ModesOf(*m), onPlay, m->gesture != MtGesture::kNone);
      if (d.action == MtAction::kWaitForRightRelease) {
        // A quick click is released within 200 ms; a hold belongs to the
        // note editor's scrub.
        if (WaitForMessage(m->set->skin, window, 200, WM_RBUTTONUP) == 0) {
          // The note editor's scrub where it takes the hold (it shows its
          // cursor), else the window's own hold.
          NoteEditorRightHold(*m->set, window, pt, m->layout);
          if (GetCapture() != window) BeginRightHold(*m, window, pt);
          return 0;
        }
        const RightClickDecision quick = DecideRightQuickClick(hit, ModesOf(*m));
        if (quick.makeCurrent >= 0) SetCurrentRow(p, quick.makeCurrent, false, CurrentRowSteps{});
        d = quick.then;
      }
      Carry(*m, window, d, pt, false);
      return 0;
    }
    default:
      if (HandleStepMessage(*m->set, window, m->layout, message, wParam, lParam)) return 0;
      break;
  }
  return CallWindowProcA(m->classProc, window, message, wParam, lParam);
}

}  // namespace

HWND MakeMultitrackWindow(WindowSet& w) {
  if (w.plugin == nullptr) return nullptr;
  HWND window = CreateWindowExA(0, kWindowClassNames[kClassMultitrack], kMultitrackCaption, WS_POPUP | WS_THICKFRAME,
                                100, 100, 1000, 600, w.windows.main, nullptr, w.instance, nullptr);
  if (window == nullptr) return nullptr;
  auto state = std::make_unique<MultitrackWindow>();
  state->set = &w;
  state->greyBrush = CreateSolidBrush(ToColorRef(kGreyBar.r, kGreyBar.g, kGreyBar.b));
  state->markerBrush = CreateSolidBrush(kMarkerRgb);
  state->classProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
  SetPropA(window, kStateProperty, state.release());
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MultitrackWindowProc));
  w.windows.multitrack = window;
  MultitrackWindow* m = StateOf(window);
  m->layout = CurrentLayout(*m, window);
  ResetView(*w.plugin, m->state, m->layout);
  // The draw seam's context is this window set.
  w.plugin->ui.draws.moveNowLine = [](void* x, Plugin&, uint32_t position) {
    MoveNowLineFromWorker(*static_cast<WindowSet*>(x), position);
  };
  AttachPanelView(w, window);
  InstallStepWindow(w, window);
  return window;
}

void ReleaseMultitrackWindow(WindowSet& w) {
  ReleaseStepWindow(w);
  if (w.windows.multitrack != nullptr) FreeWindowState(w.windows.multitrack);
}

void RedrawMultitrackWindow(WindowSet& w) {
  HWND window = w.windows.multitrack;
  if (window == nullptr) return;
  MultitrackWindow* m = StateOf(window);
  if (m != nullptr) DrawAll(*m, window);
}

void CancelMultitrackGestures(WindowSet& w) {
  HWND window = w.windows.multitrack;
  if (window == nullptr) return;
  // The note editor's gestures end as at a cancel-mode message; the
  // window's own with them. A session clear or load follows.
  if (MultitrackWindow* m = StateOf(window)) {
    ++m->dataGeneration;
    SendMessageA(window, WM_CANCELMODE, 0, 0);
  }
}

void ClearMultitrackPageTurn(WindowSet& w) {
  HWND window = w.windows.multitrack;
  if (window == nullptr || w.plugin == nullptr) return;
  MultitrackWindow* m = StateOf(window);
  if (m == nullptr) return;
  LockGuard display(w.plugin->locks.display);
  ClearPageTurn(m->state);
}

void MultitrackDataChanged(WindowSet& w) {
  HWND window = w.windows.multitrack;
  if (window == nullptr) return;
  if (MultitrackWindow* m = StateOf(window)) ++m->dataGeneration;
}

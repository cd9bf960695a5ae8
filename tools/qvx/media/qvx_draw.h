// Drawing a session as a piano roll with cairo: a ruler of bars and beats
// from the session's tempo map with its tempo and meter changes and markers,
// and one lane per track with events (number, name, port and channel), its
// note bars in the plug-in's note colours and its controller marks.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

struct Plugin;

struct NoteColor {
  uint8_t r, g, b;
};

// The plug-in's note colour table for a colour mode (0 single colour, 1 full
// spectrum, 2-13 the scale on C .. B) and scale type (0 major, 1 minor).
// Modes outside 0-13 are taken as 0.
void BuildNoteBrushTable(int32_t mode, int32_t scaleType, NoteColor (&table)[128]);

// Fixed parts of the picture (pixels). The note area runs from the header
// column's right edge to the picture's right edge; the lanes share the
// height below the ruler equally (integer division; the rest is left at the
// bottom).
inline constexpr int32_t kDrawTitleHeight = 28;
inline constexpr int32_t kDrawRulerHeight = 64;  // markers, tempo/meter, bars
inline constexpr int32_t kDrawLanesTop = kDrawTitleHeight + kDrawRulerHeight;
inline constexpr int32_t kDrawHeaderWidth = 200;  // less on narrow pictures
inline constexpr int32_t kDrawDefaultWidth = 1600;
inline constexpr int32_t kDrawDefaultLaneHeight = 96;
inline constexpr int32_t kDrawMaxSide = 16384;

struct DrawOptions {
  uint32_t fromBar = 0;  // counted from 1; 0: the first bar
  uint32_t toBar = 0;    // counted from 1, drawn in full; 0: the last event's bar
  int32_t width = kDrawDefaultWidth;
  int32_t height = 0;  // 0: kDrawLanesTop + lanes * kDrawDefaultLaneHeight
  int32_t noteColorMode = 0;
  int32_t scaleType = 0;
  std::string title;
};

// Where things went, for the caller's report.
struct DrawLayout {
  int32_t width = 0, height = 0;
  int32_t areaLeft = 0;  // x of viewStart
  int32_t lanes = 0, laneHeight = 0;
  uint32_t fromBar = 0, toBar = 0;  // counted from 1
  uint32_t viewStart = 0, viewEnd = 0;  // host samples at areaLeft and the right edge
};

// Draws the session into a new image surface (the caller destroys it).
// nullptr with `error` for a bad size or bar range.
cairo_surface_t* DrawSession(Plugin& p, const DrawOptions& options, DrawLayout& layout, std::string& error);

// Writes the surface as a PNG file, atomically.
bool SavePng(cairo_surface_t* surface, const std::string& path, std::string& error);

// The art of every skin bitmap and of the plug-in's own resources, drawn at
// the sizes of ui/skin_layout.h.
#pragma once

#include "canvas.h"
#include "ui/skin_layout.h"

// Draws the skin bitmap id onto a canvas of its table size.
void DrawSkinArt(SkinBitmapId id, Canvas& canvas);

// Draws cursor id onto a 32 x 32 ARGB surface (transparent where not drawn).
void DrawCursorArt(PluginCursorId id, cairo_t* cr);

// The host face plate (404 x 199) and its latched button (55 x 33).
void DrawFacePlate(Canvas& canvas);
void DrawFacePlateLatch(Canvas& canvas);

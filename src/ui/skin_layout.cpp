/*
 * Derives the window layout measures from the sizes of the skin's bitmaps. DeriveSkinLayout reads
 * each size through UsableSkinSize, which falls back to the built-in table, and the row height and
 * minimum window size functions then work from the finished layout.
 */
#include "ui/skin_layout.h"

#include <algorithm>

SkinSizes FallbackSkinSizes() {
  SkinSizes sizes;
  for (size_t i = 0; i < kSkinBitmaps.size(); ++i) {
    sizes.bitmaps[i] = Size{kSkinBitmaps[i].widthPx, kSkinBitmaps[i].heightPx};
  }
  return sizes;
}

Size UsableSkinSize(const SkinSizes& sizes, SkinBitmapId id) {
  const auto index = static_cast<size_t>(id);
  const Size loaded = sizes.bitmaps[index];
  Size usable{kSkinBitmaps[index].widthPx, kSkinBitmaps[index].heightPx};
  // Both sides must be positive; otherwise the whole table size is used, so a loaded width is
  // never paired with a table height.
  if (loaded.widthPx > 0 && loaded.heightPx > 0) usable = loaded;
  return usable;
}

SkinLayout DeriveSkinLayout(const SkinSizes& sizes) {
  SkinLayout layout;
  layout.titleBarHeight = UsableSkinSize(sizes, kSkinTitleBarBeg).heightPx;
  layout.mainTitleHeight = UsableSkinSize(sizes, kSkinTitleBarMainBeg).heightPx;
  layout.mainTitleSysWidth = UsableSkinSize(sizes, kSkinTitleBarMainSys).widthPx;
  layout.panelHeight = UsableSkinSize(sizes, kSkinMtClient).heightPx;
  layout.multitrackHeaderHeight = layout.titleBarHeight + layout.panelHeight;
  const Size track = UsableSkinSize(sizes, kSkinMtTrack);
  // The track bitmap sets both the lowest row height and the right edge of the headers.
  layout.smallestRowHeight = track.heightPx;
  layout.headerRight = track.widthPx;
  layout.trackAreaLeft = track.widthPx + kHeaderSeparatorWidthPx;
  layout.rulerHeight = UsableSkinSize(sizes, kSkinMtMstrTrack).heightPx;
  layout.patchLibraryBarHeight = UsableSkinSize(sizes, kSkinPatchLibBtnBar).heightPx;
  layout.patchGroupBarHeight = UsableSkinSize(sizes, kSkinPatchLibGrpBtnBar).heightPx;
  layout.panelImageWidth = UsableSkinSize(sizes, kSkinMtBtnBar).widthPx;
  return layout;
}

int32_t LargestRowHeight(const SkinLayout& layout, int32_t screenHeightPx) {
  const int32_t largest = std::min(kLargestRowHeightCapPx, screenHeightPx - kLargestRowScreenMarginPx);
  // On a very low screen the limit could drop below the smallest row, even below zero. Raising it
  // keeps the bounds in order, which std::clamp in ClampRowHeight requires.
  return std::max(largest, layout.smallestRowHeight);
}

int32_t ClampRowHeight(const SkinLayout& layout, int32_t rowHeightPx, int32_t screenHeightPx) {
  return std::clamp(rowHeightPx, layout.smallestRowHeight, LargestRowHeight(layout, screenHeightPx));
}

Size MainMinTrackSize(const SkinLayout& layout, const FrameMetrics& frames) {
  // The frame counts twice, once for each side.
  return Size{2 * frames.dialogFrameWidthPx + layout.mainTitleSysWidth,
              frames.menuHeightPx + 2 * frames.dialogFrameHeightPx + layout.mainTitleHeight};
}

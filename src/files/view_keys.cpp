/*
 * Builds, bounds, encodes and loads the table of window rectangles and related view settings, one
 * value per field and slot. A read lays the file's bytes over an image of the built-in defaults,
 * checks magic and version, clamps the values to the screen and only then replaces the table in
 * the preferences. A write turns the table into an image of fixed size: magic, version at offset
 * 32, values from offset 36.
 */
#include "files/view_keys.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "files/file_io.h"
#include "files/paths.h"
#include "platform/platform.h"

namespace {

inline constexpr uint32_t kViewKeyVersionOffset = 32;
inline constexpr uint32_t kViewKeyTableOffset = 36;
// The longest path the system's file calls take, without the terminator.
inline constexpr size_t kMaxPathLength = 259;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// An upper limit below the lower one yields the lower: Clamp(5, 10, 3) returns 10. The 64-bit
// parameters let callers subtract screen sizes without overflow.
int32_t Clamp(int64_t v, int64_t lo, int64_t hi) {
  if (hi < lo) hi = lo;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return static_cast<int32_t>(v);
}

// Assembled byte by byte, so the file stays little-endian on any machine and p needs no alignment.
int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void PutI32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

// One window's rectangle: size between its minimum and the screen, then the
// rectangle moved onto the screen.
void ClampRect(ViewKeyTable& t, int slot, int xField, int minWidth, int minHeight, const ViewKeyLayout& l) {
  // Relies on x, y, width and height being four consecutive fields starting at xField.
  int32_t& x = t.values[xField][slot];
  int32_t& y = t.values[xField + 1][slot];
  int32_t& w = t.values[xField + 2][slot];
  int32_t& h = t.values[xField + 3][slot];
  // A screen size of 0 or less counts as unknown: the size then has no upper limit and the
  // position stays as it is.
  const int64_t maxW = l.screenWidth > 0 ? l.screenWidth : INT32_MAX;
  const int64_t maxH = l.screenHeight > 0 ? l.screenHeight : INT32_MAX;
  w = Clamp(w, minWidth, maxW);
  h = Clamp(h, minHeight, maxH);
  // Uses the width clamped above, so the order matters. On a 1024 wide screen a 1000 wide window
  // at x 130 moves to 24; if the minimum width exceeds the screen, the limit turns negative and x
  // becomes 0.
  if (l.screenWidth > 0) x = Clamp(x, 0, static_cast<int64_t>(l.screenWidth) - w);
  if (l.screenHeight > 0) y = Clamp(y, 0, static_cast<int64_t>(l.screenHeight) - h);
}

}  // namespace

void BuildDefaultViewKeys(const ViewKeyLayout& layout, ViewKeyTable& table) {
  int32_t slot0[kViewKeyFieldCount];
  slot0[kVkFocusWindow] = 1;
  slot0[kVkMainMaximized] = 0;
  slot0[kVkMainX] = 10;
  slot0[kVkMainY] = 130;
  slot0[kVkMainWidth] = 1000;
  slot0[kVkMainHeight] = 600;
  slot0[kVkMultiTrackShown] = 0;
  slot0[kVkMultiTrackX] = 18;
  // Starts where the main window ends: 130 is that window's y, so a laid-out height of 600 gives
  // 730.
  slot0[kVkMultiTrackY] = 130 + layout.mainLaidOutHeight;
  slot0[kVkMultiTrackWidth] = 984;
  slot0[kVkMultiTrackHeight] = layout.multiTrackLaidOutHeight;
  slot0[kVkTrackRowHeight] = layout.trackRowHeight;
  slot0[kVkPatchLibraryShown] = 0;
  slot0[kVkPatchLibraryX] = 16;
  // Six pixels below the multi-track window: y 730 and height 200 give 936. Both fields must be
  // set before this line.
  slot0[kVkPatchLibraryY] = slot0[kVkMultiTrackHeight] + slot0[kVkMultiTrackY] + 6;
  slot0[kVkPatchLibraryWidth] = layout.patchLibraryBaseWidth + 100;
  slot0[kVkPatchLibraryHeight] = layout.patchLibraryBaseHeight;
  for (int f = 0; f < kViewKeyFieldCount; ++f)
    for (int s = 0; s < kViewKeySlotCount; ++s) table.values[f][s] = slot0[f];
  // The slots are equal up to here; just the working slot has these two windows shown.
  table.values[kVkMultiTrackShown][kWorkingViewKeySlot] = kViewKeyShown;
  table.values[kVkPatchLibraryShown][kWorkingViewKeySlot] = kViewKeyShown;
}

void ClampViewKeys(const ViewKeyLayout& layout, ViewKeyTable& table) {
  // Rows leave at least 300 pixels of a known screen free: height 768 caps them at 468 unless the
  // layout's maximum is lower. Should the cap fall below the minimum row height, Clamp returns the
  // minimum.
  int64_t maxRow = layout.maxTrackRowHeight;
  if (layout.screenHeight > 0 && static_cast<int64_t>(layout.screenHeight) - 300 < maxRow)
    maxRow = static_cast<int64_t>(layout.screenHeight) - 300;
  for (int s = 0; s < kViewKeySlotCount; ++s) {
    int32_t& focus = table.values[kVkFocusWindow][s];
    // An unknown focus value becomes 0 rather than the nearest valid one.
    if (focus < 0 || focus > 2) focus = 0;
    ClampRect(table, s, kVkMainX, layout.mainMinWidth, layout.mainMinHeight, layout);
    ClampRect(table, s, kVkMultiTrackX, layout.multiTrackMinWidth, layout.multiTrackMinHeight, layout);
    ClampRect(table, s, kVkPatchLibraryX, layout.patchLibraryBaseWidth, layout.patchLibraryBaseHeight, layout);
    int32_t& row = table.values[kVkTrackRowHeight][s];
    row = Clamp(row, layout.minTrackRowHeight, maxRow);
  }
}

void EncodeViewKeyImage(const ViewKeyTable& table, uint8_t (&image)[kViewKeyFileSize]) {
  // Zeroing gives the bytes between the magic and the version a defined value. The magic is copied
  // without its NUL and has to end before offset 32, where the version is written.
  std::memset(image, 0, sizeof image);
  std::memcpy(image, kViewKeyMagic, std::strlen(kViewKeyMagic));
  PutI32(image + kViewKeyVersionOffset, kViewKeyVersion);
  // Field by field, all slots of one field together; DecodeViewKeyImage walks the table in the
  // same order, so the two loops must change together.
  uint8_t* p = image + kViewKeyTableOffset;
  for (int f = 0; f < kViewKeyFieldCount; ++f)
    for (int s = 0; s < kViewKeySlotCount; ++s, p += 4) PutI32(p, table.values[f][s]);
}

ViewKeyCheck DecodeViewKeyImage(const uint8_t* data, size_t size, const ViewKeyTable& base,
                                const ViewKeyLayout& layout, ViewKeyTable& out) {
  // The file's bytes over the image of the base table: a short file leaves
  // the base's header, version and values behind what it holds.
  uint8_t image[kViewKeyFileSize];
  EncodeViewKeyImage(base, image);
  // Bytes beyond the image size are ignored. With size 0 nothing is copied, and the result is the
  // base table, clamped.
  const size_t n = size < sizeof image ? size : sizeof image;
  if (n > 0) std::memcpy(image, data, n);

  const size_t magicLength = std::strlen(kViewKeyMagic);
  // Only the file's side is upper-cased, so a header in lower case matches as long as
  // kViewKeyMagic itself has no lower-case letters.
  for (size_t i = 0; i < magicLength; ++i)
    if (Upper(static_cast<char>(image[i])) != kViewKeyMagic[i]) return ViewKeyCheck::kBadHeader;
  // Higher version numbers are accepted and read with this same layout. Both error returns come
  // before the first write to `out`.
  if (GetI32(image + kViewKeyVersionOffset) < kViewKeyVersion) return ViewKeyCheck::kOutdated;

  const uint8_t* p = image + kViewKeyTableOffset;
  for (int f = 0; f < kViewKeyFieldCount; ++f)
    for (int s = 0; s < kViewKeySlotCount; ++s, p += 4) out.values[f][s] = GetI32(p);
  ClampViewKeys(layout, out);
  return ViewKeyCheck::kOk;
}

// Sizes must match exactly; any other screen, larger or smaller, gets the 1024x768 file.
const char* ScreenSizeViewKeyFile(int32_t screenWidth, int32_t screenHeight) {
  if (screenWidth == 1152 && screenHeight == 864) return "Studio_Midi_Tessarin_1152x864.fky";
  if ((screenWidth == 1280 || screenWidth == 2560) && screenHeight == 1024) return "Studio_Midi_Tessarin_1280x1024.fky";
  if (screenWidth == 1400 && screenHeight == 1050) return "Studio_Midi_Tessarin_1400x1050.fky";
  if (screenWidth == 1600 && screenHeight == 1200) return "Studio_Midi_Tessarin_1600x1200.fky";
  return "Studio_Midi_Tessarin_1024x768.fky";
}

// The folder keeps its separator, so folder + name gives the path back: "C:keys.fky" splits into
// "C:" and "keys.fky".
void SplitViewKeyPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) {
    folder.clear();
    name = path;
  } else {
    folder = path.substr(0, cut + 1);
    name = path.substr(cut + 1);
  }
}

std::string LinkedViewKeyName(const char* text) {
  if (text == nullptr) return {};
  // Looks at no more than 260 characters. Reaching n = 260 means no terminator was found within
  // the limit, and the text is dropped instead of cut.
  size_t n = 0;
  while (n <= kMaxPathLength && text[n] != '\0') ++n;
  if (n > kMaxPathLength) return {};
  std::string folder, name;
  SplitViewKeyPath(std::string(text, n), folder, name);
  return name;
}

bool FitsViewKeyPath(const std::string& path) { return !path.empty() && path.size() <= kMaxPathLength; }

std::string DefaultViewKeyPath(const Platform& platform) { return ModuleFolder(platform) + kDefaultViewKeyFileName; }

// Callers append a file name directly, so a folder set in the preferences has to end with its
// separator.
std::string ViewKeyFolder(const PreferencesState& prefs, const Platform& platform) {
  return prefs.viewKeyFolder.empty() ? ConfigurationFolder(platform) : prefs.viewKeyFolder;
}

ViewKeyRead ReadViewKeyFileAt(PreferencesState& prefs, const Platform& platform, const std::string& path) {
  std::vector<uint8_t> bytes;
  FileResult result = ReadFilePrefix(path, kViewKeyReadLimit, bytes);
  // Only a file that cannot be opened leads to the one for the screen size; any other read error
  // is reported without a second try.
  if (result == FileResult::kCannotOpen) {
    const ViewKeyLayout& l = prefs.viewKeyLayout;
    result = ReadFilePrefix(ViewKeyFolder(prefs, platform) + ScreenSizeViewKeyFile(l.screenWidth, l.screenHeight),
                            kViewKeyReadLimit, bytes);
    if (result == FileResult::kCannotOpen) return ViewKeyRead::kNoFile;
  }
  if (result != FileResult::kOk) return ViewKeyRead::kCannotRead;
  ViewKeyTable builtIn;
  BuildDefaultViewKeys(prefs.viewKeyLayout, builtIn);
  // Decoded into a separate table, so a rejected file leaves the preferences' current view keys in
  // place.
  ViewKeyTable read;
  switch (DecodeViewKeyImage(bytes.data(), bytes.size(), builtIn, prefs.viewKeyLayout, read)) {
    case ViewKeyCheck::kOk:
      prefs.viewKeys = read;
      return ViewKeyRead::kRead;
    case ViewKeyCheck::kOutdated:
      return ViewKeyRead::kOutdated;
    case ViewKeyCheck::kBadHeader:
      return ViewKeyRead::kBadHeader;
  }
  // Gives the function a result even for a value outside the three cases.
  return ViewKeyRead::kBadHeader;
}

// The table is written as it stands; clamping happens when the file is read, against the layout of
// that moment.
FileResult WriteViewKeyFile(const ViewKeyTable& table, const std::string& path) {
  uint8_t image[kViewKeyFileSize];
  EncodeViewKeyImage(table, image);
  return WriteFileAtomically(path, image, sizeof image);
}

// The patch database: its binary file "Studio_Midi_Tessarin_Patches.pch",
// its text sources (the master file "Studio_Midi_Tessarin_Patches.ini" and
// one ".ini" file per device, all in the configuration folder), the compile
// of the text into the binary and the export of the binary back to text.
//
// Every load and compile builds a `PatchDatabase` (a staging copy) first;
// the plug-in's tables are replaced only when the whole staging copy is good.
// All functions run on the window thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/outcome.h"
#include "model/seq_event.h"
#include "model/track_store.h"
#include "patches/patches_state.h"
#include "platform/platform.h"

inline constexpr const char* kPatchMasterFileName = "Studio_Midi_Tessarin_Patches.ini";
inline constexpr const char* kPatchBinaryFileName = "Studio_Midi_Tessarin_Patches.pch";
inline constexpr const char* kPchMagic = "STUDIO MIDI TESSARIN - PCH FILE 1.0";
inline constexpr uint32_t kPchHeaderSize = 256;
inline constexpr uint32_t kPchMagicSize = 128;
inline constexpr uint32_t kPchTagSize = 16;
inline constexpr uint32_t kPchDeviceRecordSize = 72;
inline constexpr const char* kPchDevicesTag = "PATCH DEVICES  ";
inline constexpr const char* kPchGroupsTag = "PATCH GROUPS   ";
inline constexpr const char* kPchDataTag = "PATCH DATA     ";

inline constexpr uint32_t kMaxPatchBank = 16383;
inline constexpr uint32_t kMaxPatchProgram = 127;
inline constexpr uint32_t kMaxPatchGroupsPerPatch = 8;
// No database holds more patches than this; a file claiming more is damaged.
inline constexpr uint32_t kMaxPatchCount = 131072;
// Text files larger than this are refused with the read message.
inline constexpr size_t kMaxPatchTextBytes = 16u * 1024u * 1024u;

inline constexpr const char* kMissingIniText = "Missing ini File! Update Cancelled.";
inline constexpr const char* kUpdateQuestionText =
    "Import From Patch .ini Files and\nUpdate The Current Patch Database File?\nAre You Sure?";
inline constexpr const char* kExportQuestionText =
    "Export The Current Patch Database To The Original Patch .ini Files?\nAre You Sure?";
inline constexpr const char* kDatabaseUpdatedText = "Database Updated Succesfully";
inline constexpr const char* kFilesCreatedText = "Files Created Succesfully";

// A complete database outside the plug-in's tables. `patches` holds only the
// patches, without the end record.
struct PatchDatabase {
  uint32_t deviceCount = 0;
  PatchDevice devices[kMaxPatchDevices];
  uint32_t groupCount = 0;
  char groups[kMaxPatchGroups][kPatchTextSize] = {};
  std::vector<PatchRecord> patches;
  ClickDefaults click;
  // Set by ParsePchImage when the header's click values were good and taken,
  // even if a later part of the file was damaged.
  bool clickTaken = false;
};

// Why a load, compile or export failed. Each maps to one of the system's
// fixed message texts (PatchErrorText).
enum class PatchError : int32_t {
  kNone = 0,
  kCannotOpen,         // the master file (or the binary file) cannot be opened
  kReadFailed,         // a read failed, a text file is too large, or a required section is missing
  kBadFileName,        // a device file name is not a plain name inside the configuration folder
  kDeviceFileMissing,  // a device file named by the master file is missing
  kNoDevices,          // the master file names no device
  kNoMemory,           // the patch list cannot grow
  kCannotCreate,       // a file cannot be created for writing (also: export pre-flight failed)
  kCannotWrite,        // a write failed
};
const char* PatchErrorText(PatchError error);

// The file name of a device file as the master file gives it must be a plain
// name: not empty, no '\', '/' or ':', and not "." or "..".
bool IsPlainFileName(const std::string& name);

// --- binary image -----------------------------------------------------------

// Reads a ".pch" image. Returns true when the whole image is good; false for
// any damage (the caller then compiles from text). `out.click` and
// `out.clickTaken` are set as soon as the header's click values were read and
// found good, whatever follows.
bool ParsePchImage(const uint8_t* data, size_t size, PatchDatabase& out);

// The ".pch" image of a database: header, device block, groups, patch data
// with the end record.
std::vector<uint8_t> BuildPchImage(const PatchDatabase& db);

// --- text sources -----------------------------------------------------------

// The master file's contents: group names and device file names, in order.
struct PatchMaster {
  uint32_t groupCount = 0;
  char groups[kMaxPatchGroups][kPatchTextSize] = {};
  std::vector<std::string> deviceFiles;  // at most kMaxPatchDevices
};

// Parses the master text. Errors: kReadFailed when [GROUPS] or
// [ACTIVE DEVICES] is missing, kBadFileName for a device file name that is
// not plain (or has no closing quote).
PatchError ParsePatchMaster(const char* text, size_t size, PatchMaster& out);

// Parses one device file as device `deviceIndex` of `db` (which must already
// hold the group count), appending its patches to db.patches and filling
// db.devices[deviceIndex]. `fileName` is the name the device keeps when the
// file gives no display name. Errors: kReadFailed when [DEVICE NAME],
// [BANK FORMAT] or [PATCHES] is missing, kNoMemory when the list would exceed
// kMaxPatchCount.
PatchError ParsePatchDevice(const char* text, size_t size, uint32_t deviceIndex, const std::string& fileName,
                            PatchDatabase& db);

// Compiles the master file and every device file in `folder` (ending with
// a separator) into `out`, which starts empty except for its click values.
PatchError CompilePatchFolder(const std::string& folder, PatchDatabase& out);

// Rewrites a device file's text: everything up to and including the
// [DEVICE NAME] header line stays, the rest is the database's view of device
// `deviceIndex`. Returns false when the text has no [DEVICE NAME] section.
bool BuildDeviceExport(const std::string& original, const PatchDatabase& db, uint32_t deviceIndex,
                       std::string& out);

// Exports `db` into the device files that the master file in `folder` names.
// Every file is checked and every new text written to a temporary file before
// any target is replaced; each replaced file is kept as "<name>.bak".
PatchError ExportPatchFolder(const std::string& folder, const PatchDatabase& db);

// Reads and checks a ".pch" file: kNone, kCannotOpen when it cannot be
// opened, kReadFailed when it cannot be read or is damaged. Writing replaces
// the file atomically: kNone, kCannotCreate or kCannotWrite.
PatchError ReadPchFile(const std::string& path, PatchDatabase& out);
PatchError WritePchFile(const std::string& path, const PatchDatabase& db);

// --- the plug-in's tables ---------------------------------------------------

// How a database command ended.
enum class [[nodiscard]] PatchResult : uint8_t {
  kDone,     // loaded, compiled, written or exported
  kNothing,  // the user said no, or there are no text sources to compile (silent)
  kFailed,   // its message was shown; the old tables and files stay
};

// The integer the host commands and older call sites speak: 0 when done.
inline int HostResult(PatchResult r) { return r == PatchResult::kDone ? 0 : 1; }

// The host services the database commands use; the host layer fills every
// entry, and an entry left null does nothing (a question is then answered no).
struct PatchHost {
  void* context = nullptr;
  void (*showWarning)(void* context, const char* text) = nullptr;
  // A yes/no question; true for yes.
  bool (*askNotice)(void* context, const char* text) = nullptr;
  // The windows show a short notice, and rebuild the patch library's lists.
  void (*showBriefNotice)(void* context, const char* text) = nullptr;
  void (*rebuildLibrary)(void* context) = nullptr;
};

// What the database commands work on: the track store's patch list and row
// map, the device and group tables, the configuration folder's platform, and
// the host seam. host/patch_commands.h builds one from the plug-in state.
struct PatchTables {
  TrackStore& store;
  PatchesState& patches;
  const Platform& platform;
  PatchHost host;
};

// The configuration folder's paths of the two database files.
std::string PatchMasterPath(const Platform& platform);
std::string PatchBinaryPath(const Platform& platform);

// Start-up: the binary file, or when it is missing or damaged the compile
// from text (then written as the binary file). A missing master file is
// silent (kNothing); other failures show their message. The tables stay as
// they were unless the result is kDone.
PatchResult LoadPatchDatabase(PatchTables& t);

// "Update Instrument Patch Database From .ini Files": asks first, compiles
// into a staging copy, and replaces the tables and the binary file only on
// success; every failure shows its message and keeps the old database.
PatchResult UpdatePatchDatabase(PatchTables& t);

// Writes the binary file from the tables. Shows the create or write message
// on failure (kFailed); the old file then stays as it was.
PatchResult SavePatchDatabase(PatchTables& t);

// "Export Instrument Patch Database To .ini Files".
PatchResult ExportPatchDatabase(PatchTables& t);

// The database in the tables, as a staging copy, and back. Install gives
// kOutOfMemory (changing nothing) when the patch list cannot grow.
void CapturePatchDatabase(const TrackStore& store, const PatchesState& patches, PatchDatabase& out);
Outcome InstallPatchDatabase(TrackStore& store, PatchesState& patches, const PatchDatabase& db);

// The plug-in's forms of the above (0 when done, else 1) are in
// host/patch_commands.h.

// The program number shown and typed for a stored one on a device.
uint32_t ShownProgram(const PatchesState& s, uint32_t device, uint32_t program);
// Controllers 0 and 32 for a bank on a device of the given format.
void BankControllers(uint32_t bankFormat, uint32_t bank, uint8_t& msb, uint8_t& lsb);

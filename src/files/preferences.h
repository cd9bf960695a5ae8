// The preferences file "Studio_Midi_Tessarin.prf" beside the plug-in, the
// plug-in-wide settings it carries, and the folders the configuration files
// live in.
//
// The file is a memory image of 5760 bytes (offsets in PreferenceOffset).
// Reading overlays the file's bytes on the image of the current settings, so
// a short file changes only what it holds; every field is then range-checked
// and a field out of range takes its default. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/paths.h"
#include "files/preferences_state.h"
#include "files/view_keys.h"

struct InputPort;
struct OutputPort;
struct Plugin;

inline constexpr const char* kPreferencesFileName = "Studio_Midi_Tessarin.prf";
inline constexpr const char* kPreferencesMagic = "STUDIO TESSARIN PREF STRUCT    ";
inline constexpr const char* kPreferencesEndTag = "ZRP END STRUCT ";
inline constexpr uint32_t kPreferencesFileSize = 5760;   // what is written
inline constexpr uint32_t kPreferencesImageSize = 5776;  // in memory, with the end tag; the read limit
inline constexpr uint32_t kPrefPortCount = 24;
inline constexpr uint32_t kPrefTextSize = 64;

inline constexpr const char* kPreferencesCreateFailedText = "Problem Creating Preferences File!";
inline constexpr const char* kPreferencesSavedText = "Preferences Have Been Saved";
inline constexpr const char* kClearPreferencesQuestion = "Clear The Default Midi Tessarin Preference File?";

// Byte offsets of the fields in the file.
enum PreferenceOffset : uint32_t {
  kPrefOffMagic = 0,
  kPrefOffDialogFolder = 32,
  kPrefOffOutDevice = 560,
  kPrefOffOutLabel = 656,
  kPrefOffInDevice = 2192,
  kPrefOffInLabel = 2288,
  kPrefOffSkinPath = 3824,
  kPrefOffAutoSolo = 4084,
  kPrefOffInstrumentSetup = 4088,
  kPrefOffMonitoring = 5628,
  kPrefOffMonitoringInput = 5632,
  kPrefOffNoteColorMode = 5636,
  kPrefOffScaleType = 5640,
  kPrefOffLinkFKeys = 5644,
  kPrefOffLinkAltFKeys = 5648,
  kPrefOffShortMsgMode = 5652,
  kPrefOffRecordLatency = 5748,
  kPrefOffDeviations = 5752,
  kPrefOffChannelFilter = 5756,
  kPrefOffEndTag = 5760,
};

inline constexpr int32_t kMaxNoteColorMode = 13;

// Every field of the file, decoded.
struct PreferenceValues {
  char dialogFolder[kDialogFolderSize] = {};
  int32_t outDevice[kPrefPortCount];
  char outLabel[kPrefPortCount][kPrefTextSize] = {};
  int32_t inDevice[kPrefPortCount];
  char inLabel[kPrefPortCount][kPrefTextSize] = {};
  char skinPath[kSkinPathSize] = {};
  int32_t autoSolo = 0;
  int32_t instrumentSetup[kPrefPortCount][16];
  int32_t midiMonitoring = 0;
  int32_t monitoringInput = 0;
  int32_t noteColorMode = 0;
  int32_t scaleType = 0;
  int32_t linkFKeys = 0;
  int32_t linkAltFKeys = 0;
  int32_t shortMsgMode[kPrefPortCount] = {};
  int32_t recordLatency = 0;  // samples, signed
  int8_t velocityRandomMin = kDefaultVelocityRandomMin;
  int8_t velocityRandomMax = kDefaultVelocityRandomMax;
  int8_t humanizeMin = kDefaultHumanizeMin;
  int8_t humanizeMax = kDefaultHumanizeMax;
  int32_t channelFilter = kAllChannels;

  PreferenceValues();  // the defaults of the table, with an empty dialog folder
};

std::string PreferencesPath(const Plugin& p);

// Range checks, each field against its own limits; `patchDeviceCount` bounds
// the instrument setup entries.
void SanitisePreferences(PreferenceValues& v, uint32_t patchDeviceCount);

// The file image of a set of values (kPreferencesImageSize bytes, of which
// the first kPreferencesFileSize are written).
void EncodePreferences(const PreferenceValues& v, uint8_t (&image)[kPreferencesImageSize]);

// Overlays up to kPreferencesImageSize bytes of a file on the image of
// `inOut`, decodes the result into `inOut` and sanitises it.
void DecodePreferences(const uint8_t* data, size_t size, uint32_t patchDeviceCount, PreferenceValues& inOut);

// The values of the plug-in's settings, and back into them.
void CapturePreferences(const Plugin& p, PreferenceValues& out);
void ApplyPreferences(Plugin& p, const PreferenceValues& v);

// A port assignment as text: "none" (-1), "vN" for host virtual port N
// (1-16, stored as 99 + N; outputs only) or "dN" for Windows MIDI device
// index N (0-99). False for anything else.
bool ParsePortDeviceText(const char* text, bool forOutput, int32_t& device);

// Start-up: the current settings, overlaid by the file when there is one.
// A missing file is silent. Returns 0 when a file was read.
int LoadPreferences(Plugin& p);

// "Save Default" of the "Preferences File" menu: writes atomically; a create
// or write failure is reported as such and the old file stays.
int SavePreferences(Plugin& p);

// "Clear Default": asks, then deletes the file; the settings stay.
int ClearPreferences(Plugin& p);

// ---------------------------------------------------------------------------
// The same on the settings they touch. The plug-in forms above
// (host/file_forms.cpp) pass the plug-in's and show the messages.

// Where the preference values live: the preferences state, the engine's
// ports (devices, labels, short-message modes) and the patch library's
// instrument setup.
// Each array holds kPrefPortCount ports.
struct PreferenceSettings {
  PreferencesState& prefs;
  OutputPort* outputs = nullptr;
  InputPort* inputs = nullptr;
  int32_t (*instrumentSetup)[16] = nullptr;
};

std::string PreferencesPath(const Platform& platform);
void CapturePreferences(const PreferenceSettings& settings, PreferenceValues& out);
// The capture from read-only settings (the arrays as in PreferenceSettings).
void CapturePreferences(const PreferencesState& prefs, const OutputPort* outputs, const InputPort* inputs,
                        const int32_t (*instrumentSetup)[16], PreferenceValues& out);
void ApplyPreferences(PreferenceSettings& settings, const PreferenceValues& v);

enum class [[nodiscard]] PreferencesRead : uint8_t {
  kFromFile,  // the file was read over the current settings
  kNoFile,    // none could be read: the current settings, checked
};
// LoadPreferences on `settings`, the file at `path`, `moduleFolder` as the
// dialogs' folder when none is kept.
PreferencesRead LoadPreferences(PreferenceSettings& settings, const std::string& path, const std::string& moduleFolder,
                                uint32_t patchDeviceCount);
// The image of `settings` written atomically to `path`: kOk, kCannotCreate
// or kCannotWrite.
FileResult SavePreferences(const PreferenceSettings& settings, const std::string& path);

/*
 * Carries the preferences between the live settings, a PreferenceValues record and a byte image
 * with fixed offsets. Loading captures the current settings, lays the file's bytes over them,
 * repairs values out of range and applies the result, so whatever a short or absent file does not
 * cover keeps its current value unless the repair changes it. Saving captures, encodes and writes
 * the image. The image carries no field names or lengths, so encoder and decoder must agree on
 * every offset and width.
 */
#include "files/preferences.h"

#include <cstdio>
#include <cstring>

#include "engine/engine_state.h"
#include "files/byte_io.h"
#include "files/file_io.h"
#include "patches/patches_state.h"
#include "platform/platform.h"

// These checks tie neighbouring blocks together: 24 device numbers of 4 bytes take 96 bytes, 24
// labels of 64 bytes take 1536. Moving one offset without its neighbour stops the build instead of
// letting two fields overlap.
static_assert(kPrefOffOutLabel == kPrefOffOutDevice + 24 * 4);
static_assert(kPrefOffInDevice == kPrefOffOutLabel + 24 * 64);
static_assert(kPrefOffInLabel == kPrefOffInDevice + 24 * 4);
static_assert(kPrefOffSkinPath == kPrefOffInLabel + 24 * 64);
static_assert(kPrefOffAutoSolo == kPrefOffSkinPath + 260);
static_assert(kPrefOffInstrumentSetup + 384 * 4 + 4 == kPrefOffMonitoring);
static_assert(kPrefOffShortMsgMode + 24 * 4 == kPrefOffRecordLatency);
// The end tag begins exactly where the saved part stops, so the image in memory is larger than the
// file SavePreferences writes.
static_assert(kPrefOffEndTag == kPreferencesFileSize);
static_assert(kPrefPortCount == kPortCount && kPrefPortCount == kSetupPortCount);

namespace {

// Stores the low byte first whatever the machine's byte order, matching ReadI32LE on the way back:
// 0x01020304 becomes 04 03 02 01.
void PutU32(uint8_t* image, uint32_t offset, uint32_t v) {
  image[offset] = static_cast<uint8_t>(v);
  image[offset + 1] = static_cast<uint8_t>(v >> 8);
  image[offset + 2] = static_cast<uint8_t>(v >> 16);
  image[offset + 3] = static_cast<uint8_t>(v >> 24);
}
void PutI32(uint8_t* image, uint32_t offset, int32_t v) { PutU32(image, offset, static_cast<uint32_t>(v)); }

// Clearing the whole field first leaves no old bytes behind a shorter text. At most width - 1
// characters are copied, so the field always ends in a zero byte.
void PutText(uint8_t* image, uint32_t offset, const char* text, size_t width) {
  std::memset(image + offset, 0, width);
  std::memcpy(image + offset, text, strnlen(text, width - 1));
}

// Sets the reader's position itself, so fields can be read in any order and do not depend on the
// read before.
int32_t GetI32(ByteReader& r, uint32_t offset) {
  r.pos = offset;
  return ReadI32LE(r);
}

void GetText(ByteReader& r, uint32_t offset, char* out, size_t width) {
  r.pos = offset;
  ReadFixedText(r, out, width, width);  // the last byte is always the terminator
}

// Cuts a text that is too long and always terminates it. `outSize` must be at least 1, because
// outSize - 1 would wrap at zero.
void CopyText(char* out, size_t outSize, const char* in) {
  const size_t n = strnlen(in, outSize - 1);
  std::memcpy(out, in, n);
  out[n] = '\0';
}

bool IsSwitch(int32_t v) { return v == 0 || v == 1; }
void SwitchOrOff(int32_t& v) {
  if (!IsSwitch(v)) v = 0;
}

}  // namespace

// Zero is a usable number for a port device and for a patch device, so the unassigned state has to
// be written explicitly.
PreferenceValues::PreferenceValues() {
  for (uint32_t k = 0; k < kPrefPortCount; ++k) {
    outDevice[k] = kNoDevice;
    inDevice[k] = kNoDevice;
    for (int32_t& e : instrumentSetup[k]) e = kNoPatchDevice;
  }
}

// Plain concatenation: it relies on the module folder ending in a separator, and an empty folder
// leaves just the file name.
std::string PreferencesPath(const Platform& platform) { return ModuleFolder(platform) + kPreferencesFileName; }

// Repairs each bad value separately instead of rejecting the whole record, so one damaged field
// does not cost the user the others. `patchDeviceCount` must be the current count, since entries
// at or above it are unassigned here.
void SanitisePreferences(PreferenceValues& v, uint32_t patchDeviceCount) {
  for (uint32_t k = 0; k < kPrefPortCount; ++k) {
    // Outputs: unassigned, a Windows device 0-99 or a host virtual port.
    const int32_t out = v.outDevice[k];
    if (out != kNoDevice && !IsWindowsDevice(out) && !IsVirtualDevice(out)) v.outDevice[k] = kNoDevice;
    // Inputs are Windows devices only.
    if (v.inDevice[k] != kNoDevice && !IsWindowsDevice(v.inDevice[k])) v.inDevice[k] = kNoDevice;
    SwitchOrOff(v.shortMsgMode[k]);
    for (int32_t& e : v.instrumentSetup[k])
      if (e != kNoPatchDevice && (e < 0 || static_cast<uint32_t>(e) >= patchDeviceCount)) e = kNoPatchDevice;
  }
  // Later copies look for a terminator within the field, so the last byte is forced to zero even
  // if the text filled it.
  v.dialogFolder[kDialogFolderSize - 1] = '\0';
  v.skinPath[kSkinPathSize - 1] = '\0';
  SwitchOrOff(v.autoSolo);
  SwitchOrOff(v.midiMonitoring);
  if (v.monitoringInput < 0 || v.monitoringInput >= static_cast<int32_t>(kPrefPortCount)) v.monitoringInput = 0;
  if (v.noteColorMode < 0 || v.noteColorMode > kMaxNoteColorMode) v.noteColorMode = 0;
  if (v.scaleType != 0 && v.scaleType != 1) v.scaleType = 0;
  SwitchOrOff(v.linkFKeys);
  SwitchOrOff(v.linkAltFKeys);
  // When both are on, the plain F-key link wins and the Alt link is dropped.
  if (v.linkFKeys == 1 && v.linkAltFKeys == 1) v.linkAltFKeys = 0;  // the two links exclude each other
  if (v.channelFilter != kAllChannels && (v.channelFilter < 0 || v.channelFilter > 15)) v.channelFilter = kAllChannels;
  // A random deviation needs a proper range: equal or crossed limits would
  // make the range step 0 or negative.
  if (v.velocityRandomMin >= v.velocityRandomMax) {
    // Both limits are replaced together; keeping one of them could leave it crossed with the
    // other's default.
    v.velocityRandomMin = kDefaultVelocityRandomMin;
    v.velocityRandomMax = kDefaultVelocityRandomMax;
  }
  if (v.humanizeMin >= v.humanizeMax) {
    v.humanizeMin = kDefaultHumanizeMin;
    v.humanizeMax = kDefaultHumanizeMax;
  }
}

void EncodePreferences(const PreferenceValues& v, uint8_t (&image)[kPreferencesImageSize]) {
  // Bytes that belong to no field are written as zero, so equal values always give an identical
  // image.
  std::memset(image, 0, sizeof image);
  PutText(image, kPrefOffMagic, kPreferencesMagic, 32);
  PutText(image, kPrefOffDialogFolder, v.dialogFolder, kDialogFolderSize);
  for (uint32_t k = 0; k < kPrefPortCount; ++k) {
    PutI32(image, kPrefOffOutDevice + 4 * k, v.outDevice[k]);
    PutText(image, kPrefOffOutLabel + kPrefTextSize * k, v.outLabel[k], kPrefTextSize);
    PutI32(image, kPrefOffInDevice + 4 * k, v.inDevice[k]);
    PutText(image, kPrefOffInLabel + kPrefTextSize * k, v.inLabel[k], kPrefTextSize);
    PutI32(image, kPrefOffShortMsgMode + 4 * k, v.shortMsgMode[k]);
    // The setup table is flattened port by port with 16 channels each: port 2, channel 5 is entry
    // 37, at byte 148 of the block.
    for (uint32_t c = 0; c < 16; ++c) PutI32(image, kPrefOffInstrumentSetup + 4 * (k * 16 + c), v.instrumentSetup[k][c]);
  }
  PutText(image, kPrefOffSkinPath, v.skinPath, kSkinPathSize);
  PutI32(image, kPrefOffAutoSolo, v.autoSolo);
  PutI32(image, kPrefOffMonitoring, v.midiMonitoring);
  PutI32(image, kPrefOffMonitoringInput, v.monitoringInput);
  PutI32(image, kPrefOffNoteColorMode, v.noteColorMode);
  PutI32(image, kPrefOffScaleType, v.scaleType);
  PutI32(image, kPrefOffLinkFKeys, v.linkFKeys);
  PutI32(image, kPrefOffLinkAltFKeys, v.linkAltFKeys);
  PutI32(image, kPrefOffRecordLatency, v.recordLatency);
  image[kPrefOffDeviations + 0] = static_cast<uint8_t>(v.velocityRandomMin);
  image[kPrefOffDeviations + 1] = static_cast<uint8_t>(v.velocityRandomMax);
  image[kPrefOffDeviations + 2] = static_cast<uint8_t>(v.humanizeMin);
  image[kPrefOffDeviations + 3] = static_cast<uint8_t>(v.humanizeMax);
  PutI32(image, kPrefOffChannelFilter, v.channelFilter);
  PutText(image, kPrefOffEndTag, kPreferencesEndTag, 16);
}

// `inOut` is input as well as output: its values fill whatever the file's bytes do not reach.
void DecodePreferences(const uint8_t* data, size_t size, uint32_t patchDeviceCount, PreferenceValues& inOut) {
  uint8_t image[kPreferencesImageSize];
  EncodePreferences(inOut, image);
  // Bytes beyond the image are ignored. A file ending inside a number leaves a mix of new low
  // bytes and current high bytes, one reason the result is range-checked at the end. The test for
  // n > 0 keeps memcpy away from the null pointer an empty buffer may have.
  const size_t n = size < sizeof image ? size : sizeof image;
  if (n > 0) std::memcpy(image, data, n);

  ByteReader r = MakeReader(image, sizeof image);
  PreferenceValues& v = inOut;
  GetText(r, kPrefOffDialogFolder, v.dialogFolder, kDialogFolderSize);
  for (uint32_t k = 0; k < kPrefPortCount; ++k) {
    v.outDevice[k] = GetI32(r, kPrefOffOutDevice + 4 * k);
    GetText(r, kPrefOffOutLabel + kPrefTextSize * k, v.outLabel[k], kPrefTextSize);
    v.inDevice[k] = GetI32(r, kPrefOffInDevice + 4 * k);
    GetText(r, kPrefOffInLabel + kPrefTextSize * k, v.inLabel[k], kPrefTextSize);
    v.shortMsgMode[k] = GetI32(r, kPrefOffShortMsgMode + 4 * k);
    for (uint32_t c = 0; c < 16; ++c) v.instrumentSetup[k][c] = GetI32(r, kPrefOffInstrumentSetup + 4 * (k * 16 + c));
  }
  GetText(r, kPrefOffSkinPath, v.skinPath, kSkinPathSize);
  v.autoSolo = GetI32(r, kPrefOffAutoSolo);
  v.midiMonitoring = GetI32(r, kPrefOffMonitoring);
  v.monitoringInput = GetI32(r, kPrefOffMonitoringInput);
  v.noteColorMode = GetI32(r, kPrefOffNoteColorMode);
  v.scaleType = GetI32(r, kPrefOffScaleType);
  v.linkFKeys = GetI32(r, kPrefOffLinkFKeys);
  v.linkAltFKeys = GetI32(r, kPrefOffLinkAltFKeys);
  v.recordLatency = GetI32(r, kPrefOffRecordLatency);
  // Each limit is one byte, and the cast through int8_t restores its sign: -10 is stored as 246
  // and comes back as -10.
  v.velocityRandomMin = static_cast<int8_t>(image[kPrefOffDeviations + 0]);
  v.velocityRandomMax = static_cast<int8_t>(image[kPrefOffDeviations + 1]);
  v.humanizeMin = static_cast<int8_t>(image[kPrefOffDeviations + 2]);
  v.humanizeMax = static_cast<int8_t>(image[kPrefOffDeviations + 3]);
  v.channelFilter = GetI32(r, kPrefOffChannelFilter);
  // Must come after all reads, because some rules compare two fields with each other.
  SanitisePreferences(v, patchDeviceCount);
}

void CapturePreferences(const PreferenceSettings& settings, PreferenceValues& out) {
  CapturePreferences(settings.prefs, settings.outputs, settings.inputs, settings.instrumentSetup, out);
}

// Works on bare arrays, so a caller needs no full PreferenceSettings. All three must hold at least
// kPrefPortCount entries.
void CapturePreferences(const PreferencesState& s, const OutputPort* outputs, const InputPort* inputs,
                        const int32_t (*instrumentSetup)[16], PreferenceValues& out) {
  CopyText(out.dialogFolder, sizeof out.dialogFolder, s.dialogFolder);
  for (uint32_t k = 0; k < kPrefPortCount; ++k) {
    const OutputPort& o = outputs[k];
    const InputPort& i = inputs[k];
    out.outDevice[k] = o.outDevice;
    CopyText(out.outLabel[k], kPrefTextSize, o.outLabel);
    out.shortMsgMode[k] = o.shortMsgMode;
    out.inDevice[k] = i.inDevice;
    CopyText(out.inLabel[k], kPrefTextSize, i.inLabel);
    for (uint32_t c = 0; c < 16; ++c) out.instrumentSetup[k][c] = instrumentSetup[k][c];
  }
  CopyText(out.skinPath, sizeof out.skinPath, s.skinPath);
  out.autoSolo = s.autoSolo;
  // The input settings are atomics, read one by one with relaxed order. Each value is whole, but
  // together they are not a snapshot of a single moment.
  out.midiMonitoring = s.input.midiMonitoring.load(std::memory_order_relaxed);
  out.monitoringInput = s.input.monitoringInput.load(std::memory_order_relaxed);
  out.noteColorMode = s.noteColorMode;
  out.scaleType = s.scaleType;
  out.linkFKeys = s.linkFKeys;
  out.linkAltFKeys = s.linkAltFKeys;
  out.recordLatency = s.input.recordLatency.load(std::memory_order_relaxed);
  out.velocityRandomMin = s.velocityRandomMin;
  out.velocityRandomMax = s.velocityRandomMax;
  out.humanizeMin = s.humanizeMin;
  out.humanizeMax = s.humanizeMax;
  out.channelFilter = s.input.channelFilter.load(std::memory_order_relaxed);
}

// Stores the values without checking them, so they must have been through SanitisePreferences or
// come from a valid state.
void ApplyPreferences(PreferenceSettings& settings, const PreferenceValues& v) {
  PreferencesState& s = settings.prefs;
  CopyText(s.dialogFolder, sizeof s.dialogFolder, v.dialogFolder);
  for (uint32_t k = 0; k < kPrefPortCount; ++k) {
    OutputPort& o = settings.outputs[k];
    InputPort& i = settings.inputs[k];
    o.outDevice = v.outDevice[k];
    CopyText(o.outLabel, sizeof o.outLabel, v.outLabel[k]);
    o.shortMsgMode = v.shortMsgMode[k];
    i.inDevice = v.inDevice[k];
    CopyText(i.inLabel, sizeof i.inLabel, v.inLabel[k]);
    for (uint32_t c = 0; c < 16; ++c) settings.instrumentSetup[k][c] = v.instrumentSetup[k][c];
  }
  CopyText(s.skinPath, sizeof s.skinPath, v.skinPath);
  s.autoSolo = v.autoSolo;
  // Relaxed stores promise no order between these settings: another thread may see a new
  // monitoring input before the new monitoring switch, so none of them can signal that the rest
  // have arrived.
  s.input.midiMonitoring.store(v.midiMonitoring, std::memory_order_relaxed);
  s.input.monitoringInput.store(v.monitoringInput, std::memory_order_relaxed);
  s.noteColorMode = v.noteColorMode;
  s.scaleType = v.scaleType;
  s.linkFKeys = v.linkFKeys;
  s.linkAltFKeys = v.linkAltFKeys;
  s.input.recordLatency.store(v.recordLatency, std::memory_order_relaxed);
  s.velocityRandomMin = v.velocityRandomMin;
  s.velocityRandomMax = v.velocityRandomMax;
  s.humanizeMin = v.humanizeMin;
  s.humanizeMax = v.humanizeMax;
  s.input.channelFilter.store(v.channelFilter, std::memory_order_relaxed);
}

// Accepts "none", "d" plus a number for a Windows device, or "v" plus 1 to 16 for a virtual port,
// outputs only. `device` is written only on success.
bool ParsePortDeviceText(const char* text, bool forOutput, int32_t& device) {
  if (text == nullptr) return false;
  if (std::strcmp(text, "none") == 0) {
    device = kNoDevice;
    return true;
  }
  const char kind = text[0];
  if ((kind != 'v' && kind != 'd') || text[1] == '\0') return false;
  int32_t n = 0;
  for (const char* c = text + 1; *c != '\0'; ++c) {
    // The limit is tested before the multiplication, so n never exceeds 1000 * 10 + 9 = 10009 and
    // cannot overflow, however many digits follow.
    if (*c < '0' || *c > '9' || n > 1000) return false;
    n = n * 10 + (*c - '0');
  }
  if (kind == 'v') {
    if (!forOutput || n < 1 || n > 16) return false;
    // Virtual ports count from 1 in the text: "v1" gives kFirstVirtualDevice and "v16" gives the
    // number 15 above it.
    device = kFirstVirtualDevice - 1 + n;
    return true;
  }
  // Keeps a "d" number from reaching the range of the virtual ports, which would let an input name
  // one.
  if (n >= kFirstVirtualDevice) return false;
  device = n;
  return true;
}

PreferencesRead LoadPreferences(PreferenceSettings& settings, const std::string& path, const std::string& moduleFolder,
                                uint32_t patchDeviceCount) {
  PreferenceValues v;
  // The current settings are the base the file is laid over, so this has to precede the decoding.
  CapturePreferences(settings, v);
  // The MIDI file dialogs start in the plug-in's folder.
  if (v.dialogFolder[0] == '\0') CopyText(v.dialogFolder, sizeof v.dialogFolder, moduleFolder.c_str());
  std::vector<uint8_t> bytes;
  PreferencesRead result = PreferencesRead::kNoFile;
  // Any result other than kOk is reported as kNoFile, a failed read included.
  if (ReadFilePrefix(path, kPreferencesImageSize, bytes) == FileResult::kOk) {
    DecodePreferences(bytes.data(), bytes.size(), patchDeviceCount, v);
    result = PreferencesRead::kFromFile;
  } else {
    // The settings in memory need the check too: a patch device they refer to may lie beyond the
    // count passed in.
    SanitisePreferences(v, patchDeviceCount);
  }
  // Repeated because a file holding an empty folder has just overwritten the default set above.
  if (v.dialogFolder[0] == '\0') CopyText(v.dialogFolder, sizeof v.dialogFolder, moduleFolder.c_str());
  ApplyPreferences(settings, v);
  return result;
}

FileResult SavePreferences(const PreferenceSettings& settings, const std::string& path) {
  PreferenceValues v;
  CapturePreferences(settings, v);
  uint8_t image[kPreferencesImageSize];
  EncodePreferences(v, image);
  // Passes the file size, not the image size, so the end tag stays out of the file. The caller
  // gets the write's result and must report a failure itself.
  return WriteFileAtomically(path, image, kPreferencesFileSize);
}

// Calls into the host: the registered message "QelFxExecuteFunction" sent to
// the host window with a service code and one integer, other inputs in the
// host record's svc fields first. Window thread only, and never with a lock
// held that the host's engine threads could be waiting for; the stop path of
// FxChangePosition posts instead of sending.
#pragma once

#include <cstdint>

#include "host/fx_record.h"

struct Plugin;

inline constexpr const char* kHostServiceMessageName = "QelFxExecuteFunction";

enum HostServiceCode : int32_t {
  kSvcUndoPoint = 14,
  kSvcQuery = 16,          // value kQueryTimeBase or kQueryProjectPath
  kSvcLocate = 17,
  kSvcStart = 19,
  kSvcStop = 22,
  kSvcSessionChanged = 23,
  kSvcBeforeUpdate = 25,
  kSvcAfterUpdate = 26,
  kSvcSnapToGrid = 32,
  kSvcSetGridSnap = 33,
  kSvcPrompt = 40,
  kSvcModalSetup = 51,
  kSvcLocateSnapped = 52,
  kSvcPublishTempoMap = 54,
  kSvcEnterLiveMode = 70,
  kSvcMainWindowShown = 400,
  kSvcMainWindowHidden = 401,
  kSvcMuteAudioTracks = 402,
  kSvcAltDown = 403,
  kSvcOpenSynthModule = 404,
  kSvcLinkedFKeyFile = 405,
};

inline constexpr int32_t kQueryTimeBase = 4;
inline constexpr int32_t kQueryProjectPath = 6;

// Rounding percents of services 32 and 52.
inline constexpr int32_t kSnapPlain = 50;
inline constexpr int32_t kSnapLeanEarlier = 70;
inline constexpr int32_t kSnapLeanLater = 30;

int32_t SendHostService(Plugin& p, int32_t code, int32_t value);
void PostHostService(Plugin& p, int32_t code, int32_t value);

// Host addresses of plug-in memory handed to the host, and back.
HostAddress AddressOf(Plugin& p, const void* pointer);
void* PointerAt(Plugin& p, HostAddress address);

// Service 14, unless an enclosing command already took the undo point.
void TakeUndoPoint(Plugin& p, const char* label);
// Commands that call other commands raise the suppression count around the
// inner calls, so that only the outer label is recorded.
void BeginUndoSuppression(Plugin& p);
void EndUndoSuppression(Plugin& p);

// Service 23: session data changed.
void NotifySessionChanged(Plugin& p);

// Service 16 with argument 4: the host fills hostTempoMilli, hostMeterNum,
// hostMeterDen and hostPpqTimes10 in the record.
void AskHostTimeBase(Plugin& p);
// Service 16 with argument 6: the host's project path, or null.
const char* AskHostProjectPath(Plugin& p);

// Service 32: a position snapped to the host's grid.
uint32_t SnapToHostGrid(Plugin& p, uint32_t position, int32_t roundingPercent);

// Service 40: a one-line prompt. `text` holds the initial text and receives
// the answer (at most maxLength characters plus the NUL; the buffer must hold
// maxLength + 1 bytes). Returns true when confirmed.
struct PromptRequest {
  int32_t rect[4] = {0, 0, 0, 0};
  const char* caption = "";
  const char* hint = "";
  char* text = nullptr;
  int32_t maxLength = 0;
  bool digitsOnly = false;
  HostAddress owner = 0;
};
bool PromptHost(Plugin& p, const PromptRequest& request);

// Message boxes owned by the host window, top-most and task-modal.
int32_t ShowMessageBox(Plugin& p, const char* text, const char* title, uint32_t style);
// "WARNING!" with the warning icon and OK; returns the box's result.
int32_t ShowWarning(Plugin& p, const char* text);
// "NOTICE!" with OK and Cancel; true for OK.
bool AskNotice(Plugin& p, const char* text);
// "INFORMATION" with OK.
void ShowInformation(Plugin& p, const char* text);

inline constexpr const char* kWarningTitle = "WARNING!";
inline constexpr const char* kNoticeTitle = "NOTICE!";
inline constexpr const char* kInformationTitle = "INFORMATION";

// The MIDI device setup's portable logic: the working copies of the port
// assignments and labels, the pages and kinds of the 12 rows, the
// drop-down entries and their mapping to assignments, the duplicate rule,
// clear, the label texts, and what OK commits.
//
// Window thread only. Committing the copy into the live port tables is done
// with the ports closed (the caller closes and reopens them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_state.h"

inline constexpr int32_t kSetupRows = 12;
inline constexpr int32_t kSetupVirtualPorts = 16;
inline constexpr int32_t kSetupListIdBase = 1100;
inline constexpr uint32_t kSetupLabelMax = 63;
inline constexpr const char* kNotAssignedText = "Not Assigned";
inline constexpr const char* kSameDriverText = "You Can Not Select The Same Driver For Two Different Devices!";
inline constexpr const char* kSameDriverTitle = "WARNING!";

enum class SetupKind : int32_t { kOutputs = 0, kInputs = 1 };

struct DeviceSetupCopy {
  int32_t outDevice[kPortCount];
  int32_t inDevice[kPortCount];
  char outLabel[kPortCount][64] = {};
  char inLabel[kPortCount][64] = {};
  SetupKind kind = SetupKind::kOutputs;
  int32_t page = 0;  // 0: ports 1-12, 1: ports 13-24
  DeviceSetupCopy();
};

// The working copy from the live tables, showing outputs, page 1-12.
void CaptureDeviceSetup(const OutputPort outputs[kPortCount], const InputPort inputs[kPortCount],
                        DeviceSetupCopy& out);
// OK: the assignments and labels into the live tables (nothing else).
void CommitDeviceSetup(const DeviceSetupCopy& copy, OutputPort outputs[kPortCount], InputPort inputs[kPortCount]);

// The port (0-23) that row 0-11 stands for on a page.
int32_t SetupRowPort(int32_t page, int32_t row);

// The entries of a list: "Not Assigned", the device names, and for outputs
// "QVX Virtual Port Out %02u" 1 to 16.
std::vector<std::string> SetupListEntries(SetupKind kind, const std::vector<std::string>& deviceNames);

// The entry that shows an assignment with `deviceCount` system devices, or
// -1 when it stands for no entry (a device past the table): the list then
// shows no selection and the assignment is kept.
int32_t EntryOfAssignment(SetupKind kind, int32_t assignment, int32_t deviceCount);
// The assignment an entry stands for; false for an entry past the list.
bool AssignmentOfEntry(SetupKind kind, int32_t entry, int32_t deviceCount, int32_t& assignment);

enum class SetupPick : int32_t {
  kStored = 0,
  kDuplicate,  // kSameDriverText; the list goes back to the port's assignment
  kIgnored,    // no entry or an entry past the list: nothing changes
};
// A list's selection for a port of the kind shown. "Not Assigned" is never
// a duplicate.
SetupPick PickSetupEntry(DeviceSetupCopy& copy, int32_t port, int32_t entry, int32_t deviceCount);

// OK reads the 12 lists of the page and kind shown (entries[row], -1 for no
// selection) before committing, so an entry browsed with the keyboard
// counts. Returns the number of rows refused as duplicates.
int32_t ReadSetupLists(DeviceSetupCopy& copy, const int32_t entries[kSetupRows], int32_t deviceCount);

// Clear: every assignment of the kind shown becomes -1.
void ClearSetupKind(DeviceSetupCopy& copy);
void ToggleSetupPage(DeviceSetupCopy& copy);
void ToggleSetupKind(DeviceSetupCopy& copy);

// The label box: the working label, or "Port Out %02u " / "Port In %02u ".
std::string SetupLabelText(const DeviceSetupCopy& copy, int32_t port);
// "Enter Port Out %u Label..." / "Enter Port In %u Label...".
std::string SetupLabelCaption(SetupKind kind, int32_t port);
// Stores a typed label (at most 63 characters) for a port of the kind shown.
void SetSetupLabel(DeviceSetupCopy& copy, int32_t port, const std::string& text);

/*
 * Edits port assignments and labels in a working copy, so the live port tables change only at the
 * commit. A capture fills the copy, picks and typed labels change the kind shown, and the commit
 * writes both kinds back. A list entry and an assignment are two numberings of one choice, and the
 * conversions between them rely on the order in which the list is built. The device count passed
 * to them must be that of the list on screen.
 */
#include "engine/device_setup.h"

#include <cstdio>
#include <cstring>

namespace {

size_t Index(int32_t port) { return static_cast<size_t>(port); }

// The length is capped at 63, so a longer label is cut and the terminator still fits in the 64
// bytes.
void CopyLabel(char* to, const char* from) {
  const size_t n = strnlen(from, kSetupLabelMax);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// Picks, clearing and the duplicate test all go through this table, so an input and an output may
// carry the same device number.
int32_t* Assignments(DeviceSetupCopy& copy) {
  return copy.kind == SetupKind::kOutputs ? copy.outDevice : copy.inDevice;
}

}  // namespace

DeviceSetupCopy::DeviceSetupCopy() {
  for (int32_t& d : outDevice) d = kNoDevice;
  for (int32_t& d : inDevice) d = kNoDevice;
}

void CaptureDeviceSetup(const OutputPort outputs[kPortCount], const InputPort inputs[kPortCount],
                        DeviceSetupCopy& out) {
  out = DeviceSetupCopy{};
  for (size_t p = 0; p < static_cast<size_t>(kPortCount); ++p) {
    out.outDevice[p] = outputs[p].outDevice;
    out.inDevice[p] = inputs[p].inDevice;
    CopyLabel(out.outLabel[p], outputs[p].outLabel);
    CopyLabel(out.inLabel[p], inputs[p].inLabel);
  }
}

void CommitDeviceSetup(const DeviceSetupCopy& copy, OutputPort outputs[kPortCount], InputPort inputs[kPortCount]) {
  for (size_t p = 0; p < static_cast<size_t>(kPortCount); ++p) {
    outputs[p].outDevice = copy.outDevice[p];
    inputs[p].inDevice = copy.inDevice[p];
    CopyLabel(outputs[p].outLabel, copy.outLabel[p]);
    CopyLabel(inputs[p].inLabel, copy.inLabel[p]);
  }
}

// Any page other than 0 counts as the second: page 1, row 3 is port 15.
int32_t SetupRowPort(int32_t page, int32_t row) { return (page != 0 ? kSetupRows : 0) + row; }

// The order here is what EntryOfAssignment and AssignmentOfEntry calculate with; change all three
// together.
std::vector<std::string> SetupListEntries(SetupKind kind, const std::vector<std::string>& deviceNames) {
  std::vector<std::string> entries;
  entries.emplace_back(kNotAssignedText);
  for (const std::string& name : deviceNames) entries.push_back(name);
  if (kind == SetupKind::kOutputs) {
    for (uint32_t v = 1; v <= static_cast<uint32_t>(kSetupVirtualPorts); ++v) {
      char text[48];
      std::snprintf(text, sizeof text, "QVX Virtual Port Out %02u", v);
      entries.emplace_back(text);
    }
  }
  return entries;
}

// With 3 devices, device 2 is entry 3 and virtual ports 100 to 115 are entries 4 to 19; device 7
// has no entry.
int32_t EntryOfAssignment(SetupKind kind, int32_t assignment, int32_t deviceCount) {
  if (assignment == kNoDevice) return 0;
  if (assignment >= 0 && assignment < deviceCount) return assignment + 1;
  if (kind == SetupKind::kOutputs && IsVirtualDevice(assignment))
    return deviceCount + 1 + (assignment - kFirstVirtualDevice);
  return -1;
}

// The inverse of EntryOfAssignment: with 3 devices, output entry 4 gives 100 and entry 20 is
// refused. A refusal leaves `assignment` untouched.
bool AssignmentOfEntry(SetupKind kind, int32_t entry, int32_t deviceCount, int32_t& assignment) {
  if (entry == 0) {
    assignment = kNoDevice;
    return true;
  }
  if (entry < 0) return false;
  if (entry <= deviceCount) {
    assignment = entry - 1;
    return true;
  }
  if (kind == SetupKind::kOutputs && entry <= deviceCount + kSetupVirtualPorts) {
    assignment = kFirstVirtualDevice + (entry - deviceCount - 1);
    return true;
  }
  return false;
}

SetupPick PickSetupEntry(DeviceSetupCopy& copy, int32_t port, int32_t entry, int32_t deviceCount) {
  int32_t assignment = kNoDevice;
  if (!IsValidPort(port) || !AssignmentOfEntry(copy.kind, entry, deviceCount, assignment)) return SetupPick::kIgnored;
  int32_t* table = Assignments(copy);
  if (assignment != kNoDevice) {
    // The search covers all ports, including those on the page not shown. The port itself is
    // skipped, so picking its present device again is stored.
    for (int32_t other = 0; other < kPortCount; ++other)
      if (other != port && table[Index(other)] == assignment) return SetupPick::kDuplicate;
  }
  table[Index(port)] = assignment;
  return SetupPick::kStored;
}

// Rows are applied from top to bottom against the table as it then stands, so a device given up by
// one row is free for the rows below it. Ignored rows keep their assignment and are not counted.
int32_t ReadSetupLists(DeviceSetupCopy& copy, const int32_t entries[kSetupRows], int32_t deviceCount) {
  int32_t refused = 0;
  for (int32_t row = 0; row < kSetupRows; ++row) {
    const int32_t port = SetupRowPort(copy.page, row);
    if (PickSetupEntry(copy, port, entries[row], deviceCount) == SetupPick::kDuplicate) ++refused;
  }
  return refused;
}

// Clears the ports of both pages but leaves the labels.
void ClearSetupKind(DeviceSetupCopy& copy) {
  int32_t* table = Assignments(copy);
  for (size_t p = 0; p < static_cast<size_t>(kPortCount); ++p) table[p] = kNoDevice;
}

void ToggleSetupPage(DeviceSetupCopy& copy) { copy.page = copy.page != 0 ? 0 : 1; }

void ToggleSetupKind(DeviceSetupCopy& copy) {
  copy.kind = copy.kind == SetupKind::kOutputs ? SetupKind::kInputs : SetupKind::kOutputs;
}

std::string SetupLabelText(const DeviceSetupCopy& copy, int32_t port) {
  if (!IsValidPort(port)) return "";
  const char* label = copy.kind == SetupKind::kOutputs ? copy.outLabel[Index(port)] : copy.inLabel[Index(port)];
  // An empty label shows the numbered default, which is not written into the copy.
  if (label[0] != '\0') return label;
  char text[32];
  std::snprintf(text, sizeof text, copy.kind == SetupKind::kOutputs ? "Port Out %02u " : "Port In %02u ",
                static_cast<uint32_t>(port + 1));
  return text;
}

std::string SetupLabelCaption(SetupKind kind, int32_t port) {
  char text[48];
  std::snprintf(text, sizeof text, kind == SetupKind::kOutputs ? "Enter Port Out %u Label..." : "Enter Port In %u Label...",
                static_cast<uint32_t>(port + 1));
  return text;
}

void SetSetupLabel(DeviceSetupCopy& copy, int32_t port, const std::string& text) {
  if (!IsValidPort(port)) return;
  char* label = copy.kind == SetupKind::kOutputs ? copy.outLabel[Index(port)] : copy.inLabel[Index(port)];
  // The limit counts bytes. An empty text empties the label, which brings the default back.
  const size_t n = text.size() < kSetupLabelMax ? text.size() : kSetupLabelMax;
  std::memcpy(label, text.data(), n);
  label[n] = '\0';
}

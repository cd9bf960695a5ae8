// The MIDI device setup: list entries and their assignments, the duplicate
// rule, pages and kinds, labels, and what OK and Cancel leave in the live
// port tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/device_setup.h"

namespace {

TEST(DeviceSetupLists, EntriesForEachKind) {
  const std::vector<std::string> outs{"Synth", "Wavetable", "Loop"};
  const std::vector<std::string> entries = SetupListEntries(SetupKind::kOutputs, outs);
  ASSERT_EQ(entries.size(), 20u);  // 1 + 3 devices + 16 virtual ports
  EXPECT_EQ(entries[0], "Not Assigned");
  EXPECT_EQ(entries[1], "Synth");
  EXPECT_EQ(entries[3], "Loop");
  EXPECT_EQ(entries[4], "QVX Virtual Port Out 01");
  EXPECT_EQ(entries[19], "QVX Virtual Port Out 16");
  const std::vector<std::string> ins = SetupListEntries(SetupKind::kInputs, {"Keys", "Pads"});
  ASSERT_EQ(ins.size(), 3u);
  EXPECT_EQ(ins[2], "Pads");
}

TEST(DeviceSetupLists, EntryAndAssignmentMapping) {
  // Three system output devices: entries 1-3 are devices 0-2, entries 4-19
  // virtual ports 100-115 (entry 4 = 3 + 1 + (100 - 100)).
  struct Case {
    const char* name;
    SetupKind kind;
    int32_t assignment;
    int32_t entry;
  };
  const Case cases[] = {
      {"not assigned", SetupKind::kOutputs, -1, 0},
      {"first device", SetupKind::kOutputs, 0, 1},
      {"last device", SetupKind::kOutputs, 2, 3},
      {"fifth entry is virtual port 100", SetupKind::kOutputs, 100, 4},
      {"last virtual port", SetupKind::kOutputs, 115, 19},
      {"input device", SetupKind::kInputs, 2, 3},
      {"input not assigned", SetupKind::kInputs, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryOfAssignment(c.kind, c.assignment, 3), c.entry) << c.name;
    int32_t assignment = -9;
    ASSERT_TRUE(AssignmentOfEntry(c.kind, c.entry, 3, assignment)) << c.name;
    EXPECT_EQ(assignment, c.assignment) << c.name;
  }
  // A device past the table (after a device was removed) shows no entry.
  EXPECT_EQ(EntryOfAssignment(SetupKind::kOutputs, 3, 3), -1);
  EXPECT_EQ(EntryOfAssignment(SetupKind::kOutputs, 116, 3), -1);
  EXPECT_EQ(EntryOfAssignment(SetupKind::kInputs, 100, 3), -1);
  int32_t assignment = 0;
  EXPECT_FALSE(AssignmentOfEntry(SetupKind::kOutputs, 20, 3, assignment));
  EXPECT_FALSE(AssignmentOfEntry(SetupKind::kInputs, 4, 3, assignment));
  EXPECT_FALSE(AssignmentOfEntry(SetupKind::kOutputs, -1, 3, assignment));
}

TEST(DeviceSetupPick, DuplicateRuleAndPages) {
  DeviceSetupCopy copy;
  EXPECT_EQ(PickSetupEntry(copy, 0, 2, 3), SetupPick::kStored);  // port 1 -> device 1
  EXPECT_EQ(copy.outDevice[0], 1);
  copy.outDevice[1] = 0;
  EXPECT_EQ(PickSetupEntry(copy, 1, 2, 3), SetupPick::kDuplicate);  // port 2 wants device 1 too
  EXPECT_EQ(copy.outDevice[1], 0);                                  // unchanged
  EXPECT_EQ(PickSetupEntry(copy, 0, 2, 3), SetupPick::kStored);     // its own device again
  EXPECT_EQ(PickSetupEntry(copy, 0, 0, 3), SetupPick::kStored);
  EXPECT_EQ(PickSetupEntry(copy, 1, 0, 3), SetupPick::kStored);     // two "Not Assigned": no duplicate
  EXPECT_EQ(copy.outDevice[0], -1);
  EXPECT_EQ(copy.outDevice[1], -1);
  EXPECT_EQ(PickSetupEntry(copy, 1, 25, 3), SetupPick::kIgnored);
  EXPECT_EQ(PickSetupEntry(copy, 24, 1, 3), SetupPick::kIgnored);

  // Inputs are checked among inputs only.
  copy.outDevice[5] = 2;
  ToggleSetupKind(copy);
  EXPECT_EQ(PickSetupEntry(copy, 3, 3, 3), SetupPick::kStored);
  EXPECT_EQ(copy.inDevice[3], 2);

  // Page 13-24: row 0 is port 13 (index 12); OK reads every row.
  EXPECT_EQ(SetupRowPort(0, 11), 11);
  EXPECT_EQ(SetupRowPort(1, 0), 12);
  EXPECT_EQ(SetupRowPort(1, 11), 23);
  ToggleSetupKind(copy);
  ToggleSetupPage(copy);
  int32_t rows[kSetupRows];
  for (int32_t& r : rows) r = 0;
  rows[0] = 4;   // port 13 -> virtual port 100
  rows[1] = 3;   // port 14 -> device 2, already on port 6: refused
  rows[2] = -1;  // port 15: no selection, kept
  copy.outDevice[13] = 1;
  copy.outDevice[14] = 0;
  EXPECT_EQ(ReadSetupLists(copy, rows, 3), 1);
  EXPECT_EQ(copy.outDevice[12], 100);
  EXPECT_EQ(copy.outDevice[13], 1);
  EXPECT_EQ(copy.outDevice[14], 0);
  EXPECT_EQ(copy.outDevice[23], -1);
  EXPECT_EQ(copy.outDevice[5], 2);  // another page untouched

  ClearSetupKind(copy);  // outputs only
  for (int32_t d : copy.outDevice) EXPECT_EQ(d, -1);
  EXPECT_EQ(copy.inDevice[3], 2);
}

TEST(DeviceSetupLabels, TextsCaptionsAndLimit) {
  DeviceSetupCopy copy;
  EXPECT_EQ(SetupLabelText(copy, 0), "Port Out 01 ");
  EXPECT_EQ(SetupLabelCaption(SetupKind::kOutputs, 12), "Enter Port Out 13 Label...");
  EXPECT_EQ(SetupLabelCaption(SetupKind::kInputs, 0), "Enter Port In 1 Label...");
  SetSetupLabel(copy, 0, "Front synth");
  EXPECT_EQ(SetupLabelText(copy, 0), "Front synth");
  SetSetupLabel(copy, 1, std::string(70, 'x'));
  EXPECT_EQ(SetupLabelText(copy, 1), std::string(63, 'x'));
  ToggleSetupKind(copy);
  EXPECT_EQ(SetupLabelText(copy, 23), "Port In 24 ");
  SetSetupLabel(copy, 23, "Pads");
  EXPECT_EQ(copy.inLabel[23], std::string("Pads"));
  EXPECT_EQ(copy.outLabel[23], std::string(""));
}

TEST(DeviceSetupCommit, OkCopiesAssignmentsAndLabelsCancelLeavesLive) {
  OutputPort outputs[kPortCount];
  InputPort inputs[kPortCount];
  outputs[0].outDevice = 2;
  std::strcpy(outputs[0].outLabel, "Live A");
  outputs[0].shortMsgMode = 1;
  inputs[4].inDevice = 0;

  DeviceSetupCopy copy;
  CaptureDeviceSetup(outputs, inputs, copy);
  EXPECT_EQ(copy.outDevice[0], 2);
  EXPECT_EQ(copy.inDevice[4], 0);
  EXPECT_EQ(std::string(copy.outLabel[0]), "Live A");
  EXPECT_EQ(copy.kind, SetupKind::kOutputs);
  EXPECT_EQ(copy.page, 0);

  ASSERT_EQ(PickSetupEntry(copy, 1, 4, 3), SetupPick::kStored);
  SetSetupLabel(copy, 0, "Renamed");
  // Cancel: the copy is dropped, the live tables stay.
  EXPECT_EQ(outputs[1].outDevice, -1);
  EXPECT_EQ(std::string(outputs[0].outLabel), "Live A");

  CommitDeviceSetup(copy, outputs, inputs);
  EXPECT_EQ(outputs[1].outDevice, 100);
  EXPECT_EQ(outputs[0].outDevice, 2);
  EXPECT_EQ(std::string(outputs[0].outLabel), "Renamed");
  EXPECT_EQ(outputs[0].shortMsgMode, 1);  // only assignments and labels change
  EXPECT_EQ(inputs[4].inDevice, 0);
}

}  // namespace

// The menu commands that ask for a file: one dialog at a time, the plug-in's
// windows disabled meanwhile, the chosen folder and name remembered per
// family, cancel changing nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_dialogs.h"
#include "files/midi_export.h"
#include "files/midi_import.h"
#include "files/session.h"
#include "files_test_util.h"
#include "test_plugin.h"

namespace {

// The scripted dialog: what was asked, and the answer (empty = cancel).
struct ScriptedDialog {
  // Entries at one index of the three vectors belong to the same call, so initialNames[1] is the
  // name offered by requests[1].
  std::vector<FileDialogRequest> requests;
  std::vector<std::string> initialNames;
  std::vector<std::string> initialFolders;
  std::string answer;
  // A balance: disabling adds one and enabling takes one away, so 0 after a command means the
  // windows were enabled as often as disabled.
  int windowsDisabled = 0;
};
// The dialog hook is a plain function and the window hook captures nothing, so both reach the
// running test's script through this pointer.
ScriptedDialog* g_dialog = nullptr;

// Records the request before deciding on the answer, so a cancelled dialog still counts as asked.
bool Dialog(void*, const FileDialogRequest& request, char* path, uint32_t size) {
  g_dialog->requests.push_back(request);
  g_dialog->initialNames.emplace_back(request.initialName);
  g_dialog->initialFolders.emplace_back(request.initialFolder);
  // The size has to cover the ending NUL: an answer of 10 characters needs 11 bytes. One that does
  // not fit acts as a cancel and leaves the path untouched.
  if (g_dialog->answer.empty() || g_dialog->answer.size() + 1 > size) return false;
  std::memcpy(path, g_dialog->answer.c_str(), g_dialog->answer.size() + 1);
  return true;
}

// SetUp points g_dialog at this fixture's script before it installs the hooks, because both use it
// without a null check. Commands that open a dialog must therefore run before TearDown.
struct DialogFixture : ::testing::Test {
  TempFolder folder;
  TestPlugin t;
  ScriptedDialog dialog;
  void SetUp() override {
    t.Init();
    g_dialog = &dialog;
    t.p.platform.fileDialog = Dialog;
    t.p.ui.notices.enableWindows = [](void*, Plugin&, bool enable) { g_dialog->windowsDisabled += enable ? -1 : 1; };
  }
  void TearDown() override { g_dialog = nullptr; }
};

// The platform shows only texts it is handed: the filter list (pair 4 is the
// MIDI filter the import names by number) and the three dialog warnings.
TEST_F(DialogFixture, TheDialogIsHandedItsFilterListAndWarnings) {
  dialog.answer.clear();
  ImportMidiFile(t.p);
  ASSERT_EQ(dialog.requests.size(), 1u);
  const FileDialogRequest& r = dialog.requests[0];
  std::vector<std::string> parts;
  // The list is a run of NUL-ended texts closed by an empty one, so each step skips a text and its
  // NUL. The 14 parts are 7 pairs; pair n, counted from 1, sits at parts[2n - 2] and parts[2n -
  // 1], which puts pair 4 at 6 and 7.
  for (const char* at = r.filters; *at != '\0'; at += std::strlen(at) + 1) parts.emplace_back(at);
  ASSERT_EQ(parts.size(), 14u);
  EXPECT_EQ(parts[6], "Midi File  *.mid");
  EXPECT_EQ(parts[7], "*.mid");
  EXPECT_EQ(parts[13], "*.edl_qvx");
  EXPECT_STREQ(r.warningTitle, "WARNING!");
  EXPECT_STREQ(r.missingFileText, "Midi Tessarin Trouble Opening File!\n(File Possibly No Longer Exists)");
  EXPECT_STREQ(r.noPathText, "Path Does Not Exist!");
  EXPECT_STREQ(r.overwriteText, "File Already Exists!\nWould You Like To Overwrite The Existing File?\n\n");
}

TEST_F(DialogFixture, ImportAsksWithTheMidiFilterAndRemembersTheChoice) {
  TestPlugin source;
  source.Init();
  // One note-on and its note-off go into a real MIDI file, which is why the import below must end
  // with two events on track 0.
  AppendEvent(source.p.store, 0, Ev(0, 0, 0x90, 60, 100));
  AppendEvent(source.p.store, 0, Ev(0, 480, 0x80, 60, 64));
  source.p.store.settings.channel[0] = 0;
  const std::string mid = folder / "tune.mid";
  ASSERT_EQ(ExportMidiPath(source.p, mid), 0);

  dialog.answer = mid;
  ImportMidiFile(t.p);
  ASSERT_EQ(dialog.requests.size(), 1u);
  EXPECT_STREQ(dialog.requests[0].title, "Import Standard Midi File");
  EXPECT_EQ(dialog.requests[0].filterIndex, 4);
  EXPECT_STREQ(dialog.requests[0].defaultExtension, ".mid");
  EXPECT_FALSE(dialog.requests[0].save);
  EXPECT_EQ(dialog.windowsDisabled, 0);  // disabled for the dialog, enabled again
  EXPECT_EQ(t.p.store.tracks[0].count, 2u);
  EXPECT_TRUE(t.p.host.sessionPresent);
  // The chosen path is remembered in two pieces, so the next dialog can start in the same folder
  // with the same name filled in.
  EXPECT_EQ(t.p.files.midiPlace.folder, folder.path);
  EXPECT_EQ(t.p.files.midiPlace.fileName, "tune.mid");

  // The export asks with the remembered place, the overwrite question on.
  dialog.answer = folder / "out.mid";
  ExportMidiFile(t.p);
  ASSERT_EQ(dialog.requests.size(), 2u);
  EXPECT_STREQ(dialog.requests[1].title, "Export Standard Midi File As...");
  EXPECT_TRUE(dialog.requests[1].save);
  EXPECT_TRUE(dialog.requests[1].askOverwrite);
  EXPECT_EQ(dialog.initialNames[1], "tune.mid");
  EXPECT_EQ(dialog.initialFolders[1], folder.path);
  // Equal bytes show that importing the file and exporting it again lost nothing the exporter
  // writes.
  EXPECT_EQ(ReadAll(folder / "out.mid"), ReadAll(mid));
}

TEST_F(DialogFixture, CancelChangesNothing) {
  AppendEvent(t.p.store, 2, Ev(0, 0, 0xB0, 7, 1));
  dialog.answer.clear();
  ImportMidiFile(t.p);
  BlendMidiFile(t.p);
  EXPECT_EQ(OpenSessionFile(t.p), 1);
  ExportMidiFile(t.p);
  // Four commands, one question each: a cancel neither asks again nor skips the dialog.
  EXPECT_EQ(dialog.requests.size(), 4u);
  EXPECT_EQ(t.p.store.tracks[2].count, 1u);
  EXPECT_TRUE(t.host.boxes.empty());
  EXPECT_EQ(dialog.windowsDisabled, 0);
}

TEST_F(DialogFixture, OpenSessionLoadsTheChosenFileAndMakesItTheSessionPath) {
  AppendEvent(t.p.store, 1, Ev(0, 0, 0x90, 64, 90));
  AppendEvent(t.p.store, 1, Ev(100, 2, 0x80, 64, 64));
  const std::string path = folder / "mine.edl_qvx";
  ASSERT_EQ(SaveSession(t.p, path), 0);
  // The save already involved t, so a second plug-in does the opening; its events and path can
  // have come only from the chosen file.
  TestPlugin other;
  other.Init();
  other.p.platform.fileDialog = Dialog;
  dialog.answer = path;
  ASSERT_EQ(OpenSessionFile(other.p), 0);
  EXPECT_STREQ(dialog.requests.back().title, "Open MidiTessarin File");
  EXPECT_EQ(dialog.requests.back().filterIndex, 7);
  EXPECT_STREQ(dialog.requests.back().defaultExtension, ".edl_qvx");
  EXPECT_EQ(other.p.store.tracks[1].count, 2u);
  EXPECT_EQ(other.p.files.sessionPath, path);
  EXPECT_TRUE(other.p.host.sessionPresent);
  EXPECT_EQ(other.p.files.sessionPlace.fileName, "mine.edl_qvx");
  EXPECT_GE(other.host.CountCalls(54), 1);  // the map is published
}

TEST_F(DialogFixture, OnlyOneDialogAtATime) {
  // Stands in for a dialog that is still open. RunFileDialog must then return false before it
  // reaches the platform hook, so no request is recorded.
  t.p.files.dialogBusy = true;
  std::string path;
  FileDialogRequest request;
  EXPECT_FALSE(RunFileDialog(t.p, request, t.p.files.midiPlace, path));
  EXPECT_TRUE(dialog.requests.empty());
}

}  // namespace

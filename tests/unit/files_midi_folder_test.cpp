// The Standard MIDI File dialogs open at the folder the preferences keep,
// and the folder chosen goes back there, so "Save Default" keeps it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/midi_export.h"
#include "files/midi_import.h"
#include "files/preferences.h"
#include "files_test_util.h"
#include "smf_test_util.h"
#include "test_plugin.h"

namespace {

// What the fake dialog saw, and the file it answers with.
std::string g_initialFolder;
std::string g_answer;

bool FakeDialog(void*, const FileDialogRequest& request, char* path, uint32_t size) {
  g_initialFolder = request.initialFolder;
  if (g_answer.size() + 1 > size) return false;
  std::memcpy(path, g_answer.c_str(), g_answer.size() + 1);
  return true;
}

TEST(MidiDialogFolder, ImportBlendAndExportUseAndKeepThePreferencesFolder) {
  TempFolder module;
  TempFolder music;
  SmfBytes f = Header(1, 2, 480);
  Chunk(f, {0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  WriteAll(music / "song.mid", f);

  TestPlugin t;
  t.host.moduleFolderText = module.path;
  t.Init();
  t.p.platform.fileDialog = FakeDialog;
  const std::string remembered = "C:\\Tunes\\";
  std::memset(t.p.prefs.dialogFolder, 0, kDialogFolderSize);
  std::memcpy(t.p.prefs.dialogFolder, remembered.c_str(), remembered.size());

  g_answer = music / "song.mid";
  ImportMidiFile(t.p);
  EXPECT_EQ(g_initialFolder, remembered);
  EXPECT_EQ(t.p.store.tracks[0].count, 2u);
  EXPECT_STREQ(t.p.prefs.dialogFolder, music.path.c_str());

  BlendMidiFile(t.p);
  EXPECT_EQ(g_initialFolder, music.path);

  TempFolder out;
  g_answer = out / "copy.mid";
  ExportMidiFile(t.p);
  EXPECT_EQ(g_initialFolder, music.path);
  EXPECT_FALSE(ReadAll(out / "copy.mid").empty());
  EXPECT_STREQ(t.p.prefs.dialogFolder, out.path.c_str());

  // "Save Default" writes it at offset 32 of the preferences file.
  ASSERT_EQ(SavePreferences(t.p), 0);
  const std::vector<uint8_t> prefs = ReadAll(module / kPreferencesFileName);
  ASSERT_GE(prefs.size(), 32u + kDialogFolderSize);
  EXPECT_STREQ(reinterpret_cast<const char*>(prefs.data() + 32), out.path.c_str());
}

}  // namespace

// The patch database commands over PatchTables built by hand: their named
// results, and every question and message through the tables' seam (none
// reaches the plug-in's host).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_io.h"
#include "patches/patch_database.h"
#include "patches_test_files.h"

namespace {

// Lists one group and one device file. The quoted name must match the file WriteSources creates
// for kSynth, or compiling finds no device file.
const char* kMaster = "[GROUPS]\r\n0 \"Pianos\"\r\n[ACTIVE DEVICES]\r\n\"synth.ini\"\r\n";
// Two patches with no group numbers after their names. The expected count of 2 and the name
// "Upright" at index 1 come from these lines.
const char* kSynth =
    "[DEVICE NAME]\r\n\"Synth A\"\r\n[BANK FORMAT]\r\n\"MSB-LSB\"\r\n[PATCHES]\r\n0 0 \"Grand\"\r\n0 1 \"Upright\"\r\n";

// Turns each call through the seam into one string, so a test can compare kind, text and order of
// the calls with a single vector comparison.
struct RecordingPatchHost {
  std::vector<std::string> seen;
  bool answerYes = true;

  static RecordingPatchHost& Of(void* context) { return *static_cast<RecordingPatchHost*>(context); }

  // The seam keeps a raw pointer to this recorder and the lambdas capture nothing, so the recorder
  // has to stay alive and in place while the returned PatchHost is in use.
  PatchHost Seam() {
    PatchHost h;
    h.context = this;
    h.showWarning = [](void* c, const char* text) { Of(c).seen.push_back(std::string("warning ") + text); };
    h.askNotice = [](void* c, const char* text) {
      Of(c).seen.push_back(std::string("ask ") + text);
      return Of(c).answerYes;
    };
    h.showBriefNotice = [](void* c, const char* text) { Of(c).seen.push_back(std::string("notice ") + text); };
    h.rebuildLibrary = [](void* c) { Of(c).seen.push_back("rebuild"); };
    return h;
  }
};

struct PatchTablesCommands : ::testing::Test {
  FolderPlugin f;
  RecordingPatchHost recorder;
  // Built on the fixture's own store, so whatever a command changes can be read back through
  // f.p.store afterwards.
  PatchTables Tables() {
    return PatchTables{.store = f.p.store, .patches = f.p.patches, .platform = f.p.platform, .host = recorder.Seam()};
  }
  // The master text is a parameter so that a test can break it while the device file stays good.
  void WriteSources(const char* master) {
    WriteFileText(f.folder.config + kPatchMasterFileName, master);
    WriteFileText(f.folder.config + "synth.ini", kSynth);
  }
};

TEST_F(PatchTablesCommands, StartUpWithoutSourcesIsNothingAndSilent) {
  PatchTables t = Tables();
  EXPECT_EQ(LoadPatchDatabase(t), PatchResult::kNothing);
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(f.p.store.patches.count, 0u);
}

TEST_F(PatchTablesCommands, StartUpCompilesTheSourcesAndWritesTheBinary) {
  WriteSources(kMaster);
  PatchTables t = Tables();
  EXPECT_EQ(LoadPatchDatabase(t), PatchResult::kDone);
  // Start-up compiles without a question, a notice or a rebuild; those belong to
  // UpdatePatchDatabase.
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(f.p.store.patches.count, 2u);
  EXPECT_TRUE(PathExists(PatchBinaryPath(f.p.platform)));
  EXPECT_TRUE(f.host.boxes.empty());
}

TEST_F(PatchTablesCommands, UpdateDeclinedIsNothingAndCompilesNothing) {
  WriteSources(kMaster);
  // The lambda reads the flag when the question is asked, through the context pointer.
  recorder.answerYes = false;
  PatchTables t = Tables();
  EXPECT_EQ(UpdatePatchDatabase(t), PatchResult::kNothing);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{std::string("ask ") + kUpdateQuestionText}));
  EXPECT_EQ(f.p.store.patches.count, 0u);
  EXPECT_FALSE(PathExists(PatchBinaryPath(f.p.platform)));
}

TEST_F(PatchTablesCommands, UpdateAcceptedReplacesTheTablesAndSaysSo) {
  WriteSources(kMaster);
  PatchTables t = Tables();
  EXPECT_EQ(UpdatePatchDatabase(t), PatchResult::kDone);
  // Vector equality fixes the order as well: question first, then the notice, and the rebuild
  // last.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{std::string("ask ") + kUpdateQuestionText,
                                                     std::string("notice ") + kDatabaseUpdatedText, "rebuild"}));
  // Stops the test on a wrong count, since the next line reads item 1.
  ASSERT_EQ(f.p.store.patches.count, 2u);
  EXPECT_STREQ(f.p.store.patches.items[1].name, "Upright");
  EXPECT_TRUE(f.host.boxes.empty());
}

TEST_F(PatchTablesCommands, UpdateOfABrokenMasterFailsWithItsMessageAndKeepsTheTables) {
  WriteSources("[ACTIVE DEVICES]\r\n\"synth.ini\"\r\n");  // no [GROUPS]
  PatchTables t = Tables();
  // A master without [GROUPS] is a read error, so after the yes there is one warning and neither a
  // notice nor a rebuild.
  EXPECT_EQ(UpdatePatchDatabase(t), PatchResult::kFailed);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{std::string("ask ") + kUpdateQuestionText,
                                                     std::string("warning ") + kTroubleReadingText}));
  EXPECT_EQ(f.p.store.patches.count, 0u);
}

TEST_F(PatchTablesCommands, ExportDeclinedIsNothing) {
  recorder.answerYes = false;
  PatchTables t = Tables();
  EXPECT_EQ(ExportPatchDatabase(t), PatchResult::kNothing);
  // The question is the single entry, so a refusal ends the command with no further message.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{std::string("ask ") + kExportQuestionText}));
}

TEST_F(PatchTablesCommands, ResultsBecomeTheHostsIntegerOnlyAtTheEdge) {
  // kNothing and kFailed both become 1. Code that must tell a declined question from an error has
  // to look at the PatchResult before this conversion.
  EXPECT_EQ(HostResult(PatchResult::kDone), 0);
  EXPECT_EQ(HostResult(PatchResult::kNothing), 1);
  EXPECT_EQ(HostResult(PatchResult::kFailed), 1);
}

}  // namespace

// A project saved by a plug-in of its own through host command 11, for
// tests that load it with command 10 into the plug-in under test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/session.h"
#include "model/track_store.h"
#include "test_plugin.h"

// A folder of the test's own, removed at the end.
struct EngineTempFolder {
  std::filesystem::path path;
  EngineTempFolder() {
    static int serial = 0;
    for (;;) {
      path = std::filesystem::temp_directory_path() /
             ("smt-engine-" + std::to_string(std::rand()) + "-" + std::to_string(++serial));
      std::error_code error;
      if (std::filesystem::create_directory(path, error)) break;
    }
  }
  ~EngineTempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  EngineTempFolder(const EngineTempFolder&) = delete;
  EngineTempFolder& operator=(const EngineTempFolder&) = delete;
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// The session: `events` on each of `tracks` tracks, track k on channel
// k mod 16 of output port k mod 2; the block and the project path for
// command 10.
struct SavedProject {
  EngineTempFolder folder;
  std::string path = folder / "tune.edl";
  std::vector<uint8_t> block = std::vector<uint8_t>(kPresetBlockMaxBytes + 64, 0);
  explicit SavedProject(const std::vector<SeqEvent>& events, int tracks = 1) {
    TestPlugin b;
    b.Init();
    b.p.host.sessionPresent = true;
    for (int t = 0; t < tracks; ++t) {
      b.p.store.settings.channel[t] = t % 16;
      b.p.store.settings.outputPort[t] = t % 2;
      for (const SeqEvent& e : events) AppendEvent(b.p.store, t, e);
    }
    b.record().cmdData = b.host.Address(block.data());
    b.record().cmdPath = b.host.Address(path.c_str());
    b.record().cmdValue3 = 1;
    b.Command(kCmdSaveProject);
  }
  void LoadInto(TestPlugin& t) {
    t.record().cmdData = t.host.Address(block.data());
    t.record().cmdPath = t.host.Address(path.c_str());
    t.record().cmdValue4 = 0;
    t.Command(kCmdLoadProject);
  }
};

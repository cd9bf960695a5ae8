// A fake operating system and host for native tests: host addresses through a
// table, recorded host-service calls with scriptable answers, recorded
// message boxes with queued answers, a settable counter.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/fx_record.h"
#include "platform/platform.h"

struct FakeServiceCall {
  int32_t code;
  int32_t value;
  bool posted;
};

struct FakeMessageBox {
  std::string title;
  std::string text;
  uint32_t style;
};

struct FakeHost {
  // The host record as a host allocates it: 1024 zeroed bytes.
  alignas(8) uint8_t recordBytes[kFxRecordHostSize] = {};
  FxRecord& record() { return *reinterpret_cast<FxRecord*>(recordBytes); }

  std::vector<const void*> addresses{nullptr};  // host address n = addresses[n]
  std::vector<FakeServiceCall> calls;
  std::vector<std::string> undoLabels;
  std::vector<FakeMessageBox> boxes;
  std::deque<int32_t> boxAnswers;  // empty: every box answers OK
  // Called for every sent service after it was recorded; may write the
  // record's svc fields as a host would.
  std::function<int32_t(FakeHost&, int32_t code, int32_t value)> answerService;
  uint64_t counterValue = 0;
  uint64_t counterFrequencyValue = 10000000;
  std::string moduleFolderText = "/tmp/smt-test/";

  HostAddress Address(const void* pointer);
  void* Pointer(HostAddress address) const;
  int CountCalls(int32_t code) const;
};

// A platform whose every function talks to `host`.
Platform MakeFakePlatform(FakeHost& host);

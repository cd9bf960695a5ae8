/*
 * Plays the host by recording what the core asks of it in a FakeHost and answering from values set
 * there beforehand. The Platform functions filled in here receive that FakeHost as their context,
 * and pointers cross as small table indices that Address hands out and Pointer resolves.
 */
#include "platform/fake/fake_platform.h"

#include "host/host_services.h"

// Slot 0 holds null, so the first pointer gets address 1, and a repeated pointer gets the address
// it already has.
HostAddress FakeHost::Address(const void* pointer) {
  if (pointer == nullptr) return 0;
  for (size_t i = 1; i < addresses.size(); ++i)
    if (addresses[i] == pointer) return static_cast<HostAddress>(i);
  addresses.push_back(pointer);
  return static_cast<HostAddress>(addresses.size() - 1);
}

void* FakeHost::Pointer(HostAddress address) const {
  if (address == 0 || address >= addresses.size()) return nullptr;
  return const_cast<void*>(addresses[address]);
}

int FakeHost::CountCalls(int32_t code) const {
  int n = 0;
  for (const FakeServiceCall& c : calls) n += c.code == code;
  return n;
}

namespace {

FakeHost& HostOf(void* context) { return *static_cast<FakeHost*>(context); }

int32_t Send(void* context, HostAddress, int32_t code, int32_t value) {
  FakeHost& h = HostOf(context);
  h.calls.push_back({code, value, false});
  // The label is copied before answerService runs, because the answer may rewrite the record's svc
  // fields.
  if (code == kSvcUndoPoint) {
    const auto* label = static_cast<const char*>(h.Pointer(h.record().svcAddr1));
    h.undoLabels.emplace_back(label ? label : "");
  }
  return h.answerService ? h.answerService(h, code, value) : 0;
}

void Post(void* context, HostAddress, int32_t code, int32_t value) {
  HostOf(context).calls.push_back({code, value, true});
}

int32_t Box(void* context, HostAddress, const char* text, const char* title, uint32_t style) {
  FakeHost& h = HostOf(context);
  h.boxes.push_back({title, text, style});
  if (h.boxAnswers.empty()) return kAnswerOk;
  const int32_t answer = h.boxAnswers.front();
  h.boxAnswers.pop_front();
  return answer;
}

}  // namespace

// The fileDialog and midi members keep their null defaults here. The host object must outlive the
// returned table.
Platform MakeFakePlatform(FakeHost& host) {
  Platform p;
  p.context = &host;
  p.sendHostService = Send;
  p.postHostService = Post;
  p.messageBox = Box;
  p.addressToPointer = [](void* c, HostAddress a) { return HostOf(c).Pointer(a); };
  p.pointerToAddress = [](void* c, const void* ptr) { return HostOf(c).Address(ptr); };
  p.counter = [](void* c) { return HostOf(c).counterValue; };
  p.counterFrequency = [](void* c) { return HostOf(c).counterFrequencyValue; };
  p.moduleFolder = [](void* c) { return HostOf(c).moduleFolderText.c_str(); };
  return p;
}

// The host log and the plug-in calls it records.
#include <cstring>

#include "qelhost.h"
#include "log_quote.h"

void LogLine(Host& h, const std::string& line) {
  std::lock_guard<std::mutex> lock(h.logLock);
  FILE* out = h.log != nullptr ? h.log : stdout;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  // Flushed line by line: a hang or a crash must not lose what came before.
  std::fflush(out);
}

std::string Quote(const std::string& text) { return QuoteLogText(text); }

// A NUL-terminated text at a plug-in address, at most maxChars long; "" for
// null or unreadable memory.
std::string TextAt(HostAddress address, size_t maxChars) {
  const char* p = PointerAt<const char>(address);
  if (p == nullptr) return {};
  std::string text;
  for (size_t i = 0; i < maxChars; ++i) {
    if (IsBadReadPtr(p + i, 1)) break;
    if (p[i] == '\0') break;
    text += p[i];
  }
  return text;
}

void FailScript(Host& h, int line, const std::string& message) {
  const std::string text = line > 0 ? "error line " + std::to_string(line) + ": " + message : "error: " + message;
  LogLine(h, text);
  std::fprintf(stderr, "qelhost: %s\n", text.c_str());
  std::fflush(stderr);
  std::lock_guard<std::mutex> lock(h.logLock);
  if (h.played != nullptr) std::fflush(h.played);
  // Ends at once: the plug-in may hold threads that would keep the process.
  TerminateProcess(GetCurrentProcess(), kExitScriptError);
  ExitProcess(kExitScriptError);
}

PluginCall::PluginCall(CallSlot& slot, const char* what) : slot_(slot) {
  if (slot_.depth++ == 0) {
    slot_.what.store(what);
    slot_.startTick.store(GetTickCount() | 1u);
  }
}

PluginCall::~PluginCall() {
  if (--slot_.depth == 0) slot_.startTick.store(0);
}

int32_t CallMainHandler(Host& h, int32_t code) {
  int32_t result;
  {
    PluginCall call(h.windowCalls, "FxMainHandler");
    result = h.fxMainHandler(code);
  }
  const FxRecord& r = *h.record;
  LogLine(h, "cmd " + std::to_string(code) + " -> " + std::to_string(result) + " v1=" + std::to_string(r.cmdValue1) +
                 " v2=" + std::to_string(r.cmdValue2) + " v3=" + std::to_string(r.cmdValue3));
  return result;
}

// newPosition and FxChangePosition, on the thread that owns `slot`.
void ReportPosition(Host& h, CallSlot& slot, uint32_t position) {
  h.record->newPosition = position;
  PluginCall call(slot, "FxChangePosition");
  h.fxChangePosition();
}

#include "files/session.h"

#include "host/plugin.h"

void ClearSession(Plugin& p, bool keepSettings) {
  ClearAllEvents(p.store);
  if (!keepSettings) SetTrackDefaults(p.store);
  p.host.sequenceStartOffset = 0;
}

int LoadPresetBlock(Plugin&, const uint8_t*, const char*, bool) { return 1; }

uint32_t SavePresetBlock(Plugin&, uint8_t*, const char*, bool) { return 0; }

void SessionFileName(Plugin&, char* out, uint32_t size) {
  if (size > 0) out[0] = '\0';
}

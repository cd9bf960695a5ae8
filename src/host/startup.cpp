#include "host/startup.h"

#include <cstdlib>

#include "engine/ports.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "timebase/host_tempo.h"

void StartUp(Plugin& p) {
  SetTrackDefaults(p.store);
  p.fileBuffer = static_cast<uint8_t*>(std::calloc(kSharedBufferBytes, 1));
  p.workBuffer = static_cast<uint8_t*>(std::calloc(kSharedBufferBytes, 1));
  const bool buffersOk = p.fileBuffer != nullptr && p.workBuffer != nullptr;
  if (AllocateTrackStore(p.store) != 0 || !buffersOk) ShowWarning(p, kMemoryAllocationErrorText);
  ClearAllEvents(p.store);
  ResetTempoMap(p);
  OpenPorts(p);
}

void TearDown(Plugin& p) {
  p.host.shuttingDown = true;
  ClosePorts(p);
  FreeTrackStore(p.store);
  std::free(p.fileBuffer);
  std::free(p.workBuffer);
  p.fileBuffer = nullptr;
  p.workBuffer = nullptr;
}

// Where the event-list operations get the ticks of the events they insert:
// a small seam the tempo layer fills in (model/ knows no tempo map). Window
// thread, like the operations that call it.
#pragma once

#include <cstdint>

struct TickSource {
  void* context = nullptr;
  // The tick of a host-timeline sample, as one conversion on the map's shared
  // cursor gives it (and leaves that cursor).
  uint32_t (*tickAt)(void* context, uint32_t hostSample) = nullptr;
  // Ticks for a run of samples asked in time order, on a private cursor that
  // starts as a copy of the shared one; EndRun leaves the shared cursor as
  // converting the run's last sample on it would. A run without a tick asked
  // leaves the shared cursor alone.
  uint32_t (*runTickAt)(void* context, uint32_t hostSample) = nullptr;
  void (*endRun)(void* context) = nullptr;
};

inline uint32_t TickAt(const TickSource& source, uint32_t hostSample) {
  return source.tickAt != nullptr ? source.tickAt(source.context, hostSample) : 0u;
}
inline uint32_t RunTickAt(const TickSource& source, uint32_t hostSample) {
  return source.runTickAt != nullptr ? source.runTickAt(source.context, hostSample) : 0u;
}
inline void EndRun(const TickSource& source) {
  if (source.endRun != nullptr) source.endRun(source.context);
}

// What the multitrack control panel keeps for the plug-in's lifetime and per
// track: the mute and solo flags, which slider the value read-out shows, the
// track selection and the level each meter last drew. Part of the view state
// (p.view.panel), so the session code reads the mute flags it stores.
//
// Window thread writes; the session code reads and writes it on the window
// thread too. Portable.
#pragma once

#include <cstdint>

#include "model/track_store.h"
#include "ui/panel_model.h"

// What the shared value read-out shows.
enum class ValueReadout : int32_t {
  kNone = 0,
  kVolume,
  kVelocityScale,
  kControllerValue,  // the controller slider or a shown event's value
};

struct PanelState {
  // Engine mute count of a track = own mute + global-mute share, each 0 or
  // 1; solo count = soloed. The engine's counts follow these flags through
  // its requests.
  MuteSoloState mute;
  ValueReadout readout = ValueReadout::kNone;
  bool selected[kTrackCount] = {};  // track selection, by store track
  int32_t lastSelectRow = -1;       // where the last selection drag ended
  int32_t meterLevel[kTrackCount] = {};  // the level each meter last drew
};

// The mute count the session stores for a track whose engine count is
// `count`: without the global mute's share, so a track muted only by its own
// button is saved muted even while the global mute is on. With the switch on
// but no flags recorded (a switch set from outside the panel), every
// nonzero count carries the share.
inline int32_t SavedMuteCount(const PanelState& panel, bool muteAll, int32_t track, int32_t count) {
  if (!muteAll || count <= 0 || track < 0 || track >= kTrackCount) return count < 0 ? 0 : count;
  const bool carries = !panel.mute.globalMute || panel.mute.globalMuted[track];
  return carries ? count - 1 : count;
}

// The engine count for a stored count, and the flags it stands for: the
// stored count is the track's own mute; with the switch on every track
// carries the global share (as sessions always loaded).
inline int32_t LoadedMuteCount(PanelState& panel, bool muteAll, int32_t track, int32_t stored) {
  const int32_t own = stored > 0 ? stored : 0;
  if (track >= 0 && track < kTrackCount) {
    const size_t k = static_cast<size_t>(track);
    panel.mute.ownMute[k] = own > 0;
    panel.mute.globalMuted[k] = muteAll;
    panel.mute.globalMute = muteAll;
  }
  return own + (muteAll ? 1 : 0);
}

// A cleared session: own mutes, solos, selection and meters go; the global
// mute keeps its share, so the engine count becomes that share alone.
inline void PanelFollowsClearedSession(PanelState& panel, int32_t (&muteCount)[kTrackCount],
                                       int32_t (&soloCount)[kTrackCount]) {
  for (size_t k = 0; k < static_cast<size_t>(kTrackCount); ++k) {
    panel.mute.ownMute[k] = false;
    panel.mute.punchMute[k] = false;
    panel.mute.soloed[k] = false;
    panel.selected[k] = false;
    panel.meterLevel[k] = 0;
    muteCount[k] = panel.mute.globalMute && panel.mute.globalMuted[k] ? 1 : 0;
    soloCount[k] = 0;
  }
  panel.mute.followedTrack = -1;
  panel.lastSelectRow = -1;
}

// The plug-in's own timeline for the timebase functions that take one. The
// plug-in forms of timebase/tempo_refresh.h and timebase/bar_positions.h are
// defined beside it (host/timebase_forms.cpp) and pass the plug-in's tempo
// state, sequence start offset, store and now position. Window thread.
#pragma once

#include "timebase/timeline.h"

struct Plugin;

Timeline PluginTimeline(Plugin& p);

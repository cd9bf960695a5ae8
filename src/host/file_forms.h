// The plug-in forms of the files/ functions that take narrower state: the
// declarations stay with their subsystems (files/midi_export.h,
// files/tempo_bridge.h) and are defined in host/file_forms.cpp, which passes
// the plug-in's store and tempo state and shows the messages. Window thread.
#pragma once

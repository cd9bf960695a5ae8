// The subcommands of qvx. Each takes the arguments after its name and
// returns the exit code: 0 success, 1 a file error (message on stderr), 2 bad
// usage.
#pragma once

struct QvxCommand {
  const char* name;
  const char* usage;  // one line for --help
  int (*run)(int argc, char** argv);
};

// Commands over session and MIDI files.
extern const QvxCommand kQvxFileCommands[];
extern const int kQvxFileCommandCount;
// Commands over patch, preferences and view-key files.
extern const QvxCommand kQvxPatchCommands[];
extern const int kQvxPatchCommandCount;
// Commands that render audio and draw pictures (the native build only).
extern const QvxCommand kQvxMediaCommands[];
extern const int kQvxMediaCommandCount;

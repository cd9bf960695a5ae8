// qvx: inspect, convert and check session, MIDI, patch, preferences and
// view-key files in batch, over the same core code the plug-in runs.
#include <cstdio>
#include <cstring>
#include <new>

#include "model/track_store.h"

#include "qvx_commands.h"

namespace {

struct CommandTable {
  const QvxCommand* commands;
  int count;
};

// Order matters twice: help lists the commands in this order, and Find returns the first match, so
// a name present in two tables resolves to the earlier one.
const CommandTable kTables[] = {
    {kQvxFileCommands, kQvxFileCommandCount},
    {kQvxPatchCommands, kQvxPatchCommandCount},
#if QVX_MEDIA
    {kQvxMediaCommands, kQvxMediaCommandCount},
#endif
};

void PrintHelp(FILE* out) {
  std::fputs("usage: qvx COMMAND [ARGS...]\n\ncommands:\n", out);
  for (const CommandTable& t : kTables)
    for (int i = 0; i < t.count; ++i) std::fprintf(out, "  %s\n", t.commands[i].usage);
#if !QVX_MEDIA
  std::fputs("\nrender-audio and draw are in the native (Linux) build of qvx only.\n", out);
#endif
  std::fputs("\nexit status: 0 success, 1 a file error (its message on stderr), 2 bad usage\n", out);
}

// Matches the whole name, case included; null means no table has it, which main turns into exit
// status 2.
const QvxCommand* Find(const char* name) {
  for (const CommandTable& t : kTables)
    for (int i = 0; i < t.count; ++i)
      if (std::strcmp(t.commands[i].name, name) == 0) return &t.commands[i];
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Past this check argv[1] exists, and the steps below read it.
  if (argc < 2) {
    PrintHelp(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintHelp(stdout);
    return 0;
  }
  const QvxCommand* command = Find(argv[1]);
  if (command == nullptr) {
#if !QVX_MEDIA
    // Without the media table Find cannot return these two names, so they are caught here to say
    // which build has them rather than be called unknown.
    if (std::strcmp(argv[1], "render-audio") == 0 || std::strcmp(argv[1], "draw") == 0) {
      std::fprintf(stderr, "qvx: '%s' is in the native (Linux) build of qvx only\n", argv[1]);
      return 2;
    }
#endif
    std::fprintf(stderr, "qvx: unknown command '%s' (see qvx --help)\n", argv[1]);
    return 2;
  }
  // An allocation failure is the plug-in's message, as in the plug-in.
  try {
    // Skips the program and command names: for "qvx draw a b" argc is 4, and run gets 2 with
    // argv[2] first. Its result becomes the exit status.
    return command->run(argc - 2, argv + 2);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qvx: %s\n", kAllocationTroubleText);
    return 1;
  }
}

/*
 * Adapts the patch database commands to a whole Plugin. Load, update, save and export build a
 * temporary PatchTables, hand it to the overload that takes one, and convert the outcome with
 * HostResult. Capture and install take no PatchTables and work directly on the store and the patch
 * list.
 */
#include "host/patch_commands.h"

#include "host/host_services.h"
#include "ui/window_seam.h"

namespace {

Plugin& PluginOf(void* context) { return *static_cast<Plugin*>(context); }

// The lambdas capture nothing and recover the plug-in from `context`, so that pointer must be the
// Plugin itself for PluginOf's cast to hold.
PatchHost PluginPatchHost(Plugin& p) {
  PatchHost h;
  h.context = &p;
  h.showWarning = [](void* context, const char* text) { ShowWarning(PluginOf(context), text); };
  h.askNotice = [](void* context, const char* text) { return AskNotice(PluginOf(context), text); };
  h.showBriefNotice = [](void* context, const char* text) {
    Notify(PluginOf(context), &WindowNotices::showBriefNotice, text);
  };
  h.rebuildLibrary = [](void* context) { Notify(PluginOf(context), &WindowNotices::rebuildLibrary); };
  return h;
}

}  // namespace

PatchTables PatchTablesOf(Plugin& p) {
  return PatchTables{.store = p.store, .patches = p.patches, .platform = p.platform, .host = PluginPatchHost(p)};
}

// Passing the Platform picks the other overload; passing `p` here would recurse.
std::string PatchMasterPath(const Plugin& p) { return PatchMasterPath(p.platform); }
std::string PatchBinaryPath(const Plugin& p) { return PatchBinaryPath(p.platform); }

int LoadPatchDatabase(Plugin& p) {
  PatchTables t = PatchTablesOf(p);
  return HostResult(LoadPatchDatabase(t));
}

int UpdatePatchDatabase(Plugin& p) {
  PatchTables t = PatchTablesOf(p);
  return HostResult(UpdatePatchDatabase(t));
}

int SavePatchDatabase(Plugin& p) {
  PatchTables t = PatchTablesOf(p);
  return HostResult(SavePatchDatabase(t));
}

int ExportPatchDatabase(Plugin& p) {
  PatchTables t = PatchTablesOf(p);
  return HostResult(ExportPatchDatabase(t));
}

void CapturePatchDatabase(const Plugin& p, PatchDatabase& out) { CapturePatchDatabase(p.store, p.patches, out); }

int InstallPatchDatabase(Plugin& p, const PatchDatabase& db) {
  return HostResult(InstallPatchDatabase(p.store, p.patches, db));
}

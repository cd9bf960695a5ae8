// A fresh plug-in over a fake host, initialised as FxInit would.
#pragma once

#include <memory>

#include "host/entry.h"
#include "host/plugin.h"
#include "platform/fake/fake_platform.h"

// Pairs a plug-in with a fake host whose record already holds version, sample rate, tempo and
// meter, so a test can alter that record before Init hands it to the plug-in.
struct TestPlugin {
  FakeHost host;
  std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>();
  Plugin& p = *plugin;

  explicit TestPlugin(uint32_t hostVersion = 31, uint32_t sampleRate = 44100) {
    FxRecord& r = host.record();
    r.hostWindow = 0x1234;
    r.hostVersion = hostVersion;
    r.hostSampleRate = sampleRate;
    r.hostTempoMilli = 120000;
    r.hostMeterNum = 4;
    r.hostMeterDen = 4;
    r.hostPpqTimes10 = 4800;
    p.platform = MakeFakePlatform(host);
  }
  ~TestPlugin() {
    // The destructor body runs before the members are destroyed, so the unload still has its host;
    // it is skipped without a record or during shutdown.
    if (p.host.record != nullptr && !p.host.shuttingDown) PluginMainHandler(p, kCmdUnload);
  }
  int32_t Init() { return PluginInit(p, &host.record()); }
  int32_t Command(int32_t code) { return PluginMainHandler(p, code); }
  FxRecord& record() { return host.record(); }
};

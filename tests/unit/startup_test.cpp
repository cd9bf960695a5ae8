// Start-up and teardown: the configuration folder, the worker threads and
// their wake-ups, and the teardown order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine_test_util.h"
#include "files/preferences.h"
#include "host/startup.h"
#include "host/worker_threads.h"

namespace {

namespace fs = std::filesystem;

// Signals do not add up: two of them before the wait satisfy one wait, and the next one runs into
// its timeout.
TEST(WakeEvent, ASignalIsKeptUntilOneWaitTakesIt) {
  WakeEvent e;
  SignalWake(e);
  SignalWake(e);
  EXPECT_TRUE(WaitWake(e, std::chrono::milliseconds(0)));
  EXPECT_FALSE(WaitWake(e, std::chrono::milliseconds(1)));  // auto-reset
}

// The 5 ms pause makes it likely that the wait has begun before the signal comes. If the signal
// wins the race, it is kept and the wait still succeeds, so the result does not depend on
// scheduling. The 10 seconds only limit a failing run.
TEST(WakeEvent, ASignalFromAnotherThreadEndsTheWait) {
  WakeEvent e;
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SignalWake(e);
  });
  EXPECT_TRUE(WaitWake(e, std::chrono::seconds(10)));
  signaller.join();
}

struct TempFolder {
  fs::path path;
  TempFolder() {
    // The clock count in the name keeps folders of successive tests and runs apart.
    path = fs::temp_directory_path() /
           ("smt-startup-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(path);
  }
  ~TempFolder() {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor, which would end the test program.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

TEST(StartUp, MakesTheConfigurationFolderAndLeavesTheCurrentDirectory) {
  // Declared before the plug-in, so it is destroyed after it and the folder exists for the
  // plug-in's whole life.
  TempFolder folder;
  const fs::path cwd = fs::current_path();
  TestPlugin t;
  // Must be set before Init, which makes the configuration folder below it.
  t.host.moduleFolderText = folder.path.string() + "/";
  t.Init();
  EXPECT_TRUE(fs::is_directory(folder.path / "MidiTessarin_Configuration"));
  EXPECT_EQ(fs::current_path(), cwd);
  EXPECT_EQ(ConfigurationFolder(t.p.platform), folder.path.string() + "/MidiTessarin_Configuration/");
}

TEST(StartUp, AnUnwritableFolderDoesNotStopStartUp) {
  TestPlugin t;
  // On Linux, /proc takes no new folders, so creating this one fails even for a privileged user.
  t.host.moduleFolderText = "/proc/smt-no-such-folder/";
  // The failure stays silent: Init still returns 0, no box appears, and the buffers and threads
  // are there as usual.
  EXPECT_EQ(t.Init(), 0);
  EXPECT_TRUE(t.host.boxes.empty());
  EXPECT_NE(t.p.store.tracks[0].events, nullptr);
  EXPECT_NE(t.p.fileBuffer, nullptr);
  EXPECT_TRUE(t.p.threads.started);
}

TEST(StartUp, WithNoMidiDevicesAtAllEverythingStillRuns) {
  TestPlugin t;  // the platform has no MIDI functions
  t.Init();
  t.p.engine.startSettleMs = 0;
  t.p.host.sessionPresent = true;
  t.p.engine.outputs[0].outDevice = 0;  // a device that is not there
  t.p.store.settings.channel[0] = 0;
  // The note at sample 10 lies before the position 100 reported below, so play has something to
  // send to the absent device.
  AppendEvent(t.p.store, 0, SeqEvent{kEventKind, 10, 0, 0x90, 60, 100, 0});
  OpenPorts(t.p);
  // The absent device costs exactly one message box, and the transport calls that follow must
  // still run.
  EXPECT_EQ(t.host.boxes.size(), 1u);
  t.record().transportMode = kModePlaying;
  t.Command(kCmdTransportStart);
  t.record().newPosition = 100;
  PluginChangePosition(t.p);
  t.Command(kCmdTransportStop);
  PluginChangePosition(t.p);
  EXPECT_FALSE(t.p.host.stopPending);
}

TEST(Teardown, RightAfterStartUpEndsEveryThreadAndFreesEverything) {
  EngineHarness h(1, 1);
  h.p.engine.outputs[0].outDevice = 0;
  h.p.engine.inputs[0].inDevice = 0;
  h.Open();
  WorkerThreads& w = h.p.threads;
  // Checked before the unload as well, because a thread that never started is not joinable either
  // and would pass the check after it.
  for (WorkerThread* th : {&w.redraw, &w.input, &w.viewTimer, &w.blinkTimer}) EXPECT_TRUE(th->thread.joinable());
  h.t.Command(kCmdUnload);
  for (WorkerThread* th : {&w.redraw, &w.input, &w.viewTimer, &w.blinkTimer}) {
    EXPECT_FALSE(th->thread.joinable());
    EXPECT_TRUE(th->finished.load());
  }
  EXPECT_FALSE(h.midi.inputs[0].open);
  EXPECT_FALSE(h.midi.outputs[0].open);
  EXPECT_EQ(h.p.store.tracks[0].events, nullptr);
  EXPECT_EQ(h.p.fileBuffer, nullptr);
  EXPECT_EQ(h.p.engine.rings[0].slots, nullptr);
  // Late calls from the host's threads find nothing to play.
  h.Fill(0, 0, 512);
  h.Position(100);
  ::TearDown(h.p);  // a second teardown is harmless
}

// The 40 ms give both timers time to run before the unload. The two-second limit catches a
// teardown that waits on a timer thread without waking it.
TEST(Teardown, ThreadsEndWhileTheirTimersRun) {
  TestPlugin t;
  t.Init();
  StartViewTimer(t.p);
  AddBlinkUser(t.p);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const auto before = std::chrono::steady_clock::now();
  t.Command(kCmdUnload);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_TRUE(t.p.threads.viewTimer.finished.load());
}

TEST(Teardown, AStateDroppedWithoutCommand1EndsItsThreads) {
  // Declared before the plug-in, so the host and its record outlive the worker threads that end in
  // reset.
  FakeHost host;
  host.record().hostVersion = 31;
  host.record().hostSampleRate = 44100;
  auto plugin = std::make_unique<Plugin>();
  plugin->platform = MakeFakePlatform(host);
  PluginInit(*plugin, &host.record());
  StartViewTimer(*plugin);
  ASSERT_TRUE(plugin->threads.redraw.thread.joinable());
  // These pointers live in the plug-in, so they have to be freed before reset destroys it.
  // Destroying a std::thread that is still joinable calls std::terminate, which is why the
  // plug-in's destruction must join its threads first.
  FreeTrackStore(plugin->store);  // what teardown would have freed
  std::free(plugin->fileBuffer);
  std::free(plugin->workBuffer);
  plugin.reset();  // neither std::terminate nor a thread left on freed memory
}

// The callbacks capture nothing and so report through globals, which are atomic because worker
// threads write them while the test thread reads.
std::atomic<int> g_ticks{0};
std::atomic<uint32_t> g_nowLine{0};
std::atomic<std::thread::id> g_nowLineThread{};

TEST(WorkerThreads, TimersAndTheRedrawWorkerCallTheirWindows) {
  TestPlugin t;
  g_ticks = 0;
  g_nowLine = 0;
  // The callbacks are set before Init starts the threads, so no worker can read them while they
  // are being assigned.
  t.p.ui.draws.viewTimerTick = [](void*, Plugin&) { ++g_ticks; };
  t.p.ui.draws.moveNowLine = [](void*, Plugin&, uint32_t position) {
    g_nowLine = position;
    g_nowLineThread = std::this_thread::get_id();
  };
  t.Init();
  StartViewTimer(t.p);
  PostToRedrawWorker(t.p, kMsgNowLine, 5555);
  // Polling ends as soon as three ticks and the posted position have arrived; the deadline turns a
  // missing callback into a failed check instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((g_ticks < 3 || g_nowLine != 5555) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(g_ticks.load(), 3);
  EXPECT_EQ(g_nowLine.load(), 5555u);
  EXPECT_NE(g_nowLineThread.load(), std::this_thread::get_id());
  StopViewTimer(t.p);
  // A tick already under way at the stop may still count, so the number is taken after 50 ms and
  // must then hold for another 100 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int ticks = g_ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(g_ticks.load(), ticks);
}

}  // namespace

// qvx commands that make sound and pictures: render-audio (a played log to a
// WAV file through a General MIDI synthesizer) and draw (a session as a
// piano-roll PNG). Native build only.
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "qvx_commands.h"
#include "qvx_draw.h"
#include "qvx_render.h"
#include "qvx_session.h"

namespace {

// A played log of an hour on all 16 ports is far below this.
constexpr size_t kMaxPlayedLogBytes = size_t{1} << 30;

// Returns 2 for a malformed command line, against 1 from Failure for work that was tried and
// failed. Both print to stderr, which leaves stdout to the one-line report of a successful run.
int Usage(const char* usage) {
  std::fprintf(stderr, "usage: qvx %s\n", usage);
  return 2;
}

int Failure(const std::string& path, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), text.c_str());
  return 1;
}

// Reads the value after option argv[i] as an unsigned number in [lo, hi].
bool Number(int argc, char** argv, int& i, uint32_t lo, uint32_t hi, uint32_t& value) {
  // On success i is left on the value, so the caller's ++i moves on to the next argument. On
  // failure value keeps what it held.
  if (i + 1 >= argc) return false;
  const char* text = argv[++i];
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it on success, so an old error would reject
  // a good number.
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  // The end test refuses empty text and trailing characters such as "12x". strtoul also accepts a
  // minus and wraps: with a 64-bit unsigned long, "-18446744073709551615" would become 1 and pass
  // the range test, hence the check of the first character.
  if (end == text || *end != '\0' || errno != 0 || text[0] == '-' || v < lo || v > hi) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// "songs/a.mid" gives "a.mid", a path without a slash comes back whole, and one ending in a slash
// gives an empty string.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each step needs the one before it to succeed, and the output path is first written once the
// whole WAV is encoded in memory. Errors in reading or parsing are reported under the input's
// name, later ones under the output's.
int RunRenderAudio(int argc, char** argv) {
  const char* usage = "render-audio PLAYED.csv OUT.wav [--soundfont F] [--rate N]";
  std::vector<const char*> files;
  std::string soundFont = kDefaultSoundFont;
  uint32_t rate = kQvxDefaultRate;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--soundfont") == 0) {
      if (i + 1 >= argc) return Usage(usage);
      soundFont = argv[++i];
    } else if (std::strcmp(argv[i], "--rate") == 0) {
      if (!Number(argc, argv, i, 8000, 96000, rate)) return Usage(usage);
    } else {
      // A misspelt option lands here as a file name, so beside two real names it makes three and
      // the usage text is printed.
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) return Usage(usage);
  std::vector<uint8_t> bytes;
  const FileResult read = ReadWholeFile(files[0], kMaxPlayedLogBytes, bytes);
  if (read != FileResult::kOk) return Failure(files[0], FileResultText(read));
  std::vector<PlayedMessage> messages;
  std::string error;
  if (!ParsePlayedLog(std::string(bytes.begin(), bytes.end()), messages, error)) return Failure(files[0], error);
  ScheduleMessages(messages);
  RenderedAudio audio;
  if (!RenderMessages(messages, soundFont, rate, audio, error)) return Failure(files[1], error);
  const std::vector<uint8_t> wav = EncodeWav(audio);
  const FileResult w = WriteFileAtomically(files[1], wav.data(), wav.size());
  if (w != FileResult::kOk) return Failure(files[1], FileResultText(w));
  char peak[32];
  // Decibels are a logarithm of the peak, which has no finite value at zero.
  if (audio.peak == 0)
    std::snprintf(peak, sizeof peak, "silent");
  else
    std::snprintf(peak, sizeof peak, "peak %.1f dBFS", audio.PeakDbfs());
  std::printf("%s: %.3f s, %u Hz stereo 16-bit, %s, %zu messages", files[1], audio.Seconds(), rate, peak,
              messages.size());
  if (audio.clippedSamples > 0) std::printf(", %llu samples clipped", static_cast<unsigned long long>(audio.clippedSamples));
  std::printf("\n");
  return 0;
}

int RunDraw(int argc, char** argv) {
  const char* usage =
      "draw SESSION OUT.png [--from BAR] [--to BAR] [--width W] [--height H] [--colors MODE] [--minor]";
  std::vector<const char*> files;
  DrawOptions o;
  for (int i = 0; i < argc; ++i) {
    uint32_t v = 0;
    const char* a = argv[i];
    // The character at index 2 tells the pair apart: 'f' in "--from", 't' in "--to". Numbers start
    // at 1 because 0 in DrawOptions means "not given"; a range that doesn't fit is left for
    // DrawSession to refuse.
    if (std::strcmp(a, "--from") == 0 || std::strcmp(a, "--to") == 0) {
      if (!Number(argc, argv, i, 1, kMaxMeasure, v)) return Usage(usage);
      (a[2] == 'f' ? o.fromBar : o.toBar) = v;
    } else if (std::strcmp(a, "--width") == 0 || std::strcmp(a, "--height") == 0) {
      // An explicit 0 is refused, since a height of 0 asks for one computed from the lanes.
      if (!Number(argc, argv, i, 1, kDrawMaxSide, v)) return Usage(usage);
      (a[2] == 'w' ? o.width : o.height) = static_cast<int32_t>(v);
    } else if (std::strcmp(a, "--colors") == 0) {
      if (!Number(argc, argv, i, 0, 13, v)) return Usage(usage);
      o.noteColorMode = static_cast<int32_t>(v);
    } else if (std::strcmp(a, "--minor") == 0) {
      o.scaleType = 1;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Usage(usage);
  QvxSession s(kQvxDefaultRate);
  const SessionLoadResult r = QvxLoadAny(s.p, files[0]);
  if (r != SessionLoadResult::kOk) return Failure(files[0], SessionLoadResultText(r));
  o.title = BaseName(files[0]);
  DrawLayout layout;
  std::string error;
  cairo_surface_t* surface = DrawSession(s.p, o, layout, error);
  if (surface == nullptr) return Failure(files[1], error);
  // The result is kept rather than acted on at once, so the surface and the caches are released
  // whether or not saving worked.
  const bool saved = SavePng(surface, files[1], error);
  cairo_surface_destroy(surface);
  // Hands back cairo's and the font library's caches, so that a leak
  // checker sees only what qvx itself kept.
  cairo_debug_reset_static_data();
  // Comes after cairo's reset, because cairo's font caches can still hold fontconfig objects until
  // then.
  FcFini();
  if (!saved) return Failure(files[1], error);
  // Prints the layout's values, not the options', so bars and height left at 0 appear as the ones
  // really used.
  std::printf("%s: %dx%d, bars %u-%u (samples %u-%u), %d track lanes of %d px from y %d, note area from x %d\n",
              files[1], layout.width, layout.height, layout.fromBar, layout.toBar, layout.viewStart, layout.viewEnd,
              layout.lanes, layout.laneHeight, kDrawLanesTop, layout.areaLeft);
  return 0;
}

}  // namespace

// Each entry holds the command's name, its help text and its handler. Handlers scan from argv[0],
// so they must be passed only the arguments after the command name. The syntax is repeated in each
// handler's usage string, and the defaults quoted here come from constants, so change them
// together.
const QvxCommand kQvxMediaCommands[] = {
    {"render-audio",
     "render-audio PLAYED.csv OUT.wav [--soundfont F] [--rate N]   play a played log (port,sample,status,data1,\n"
     "      data2 per line) through a General MIDI synthesizer, 16 channels per host port, into a 16-bit stereo\n"
     "      WAV file (--soundfont default /usr/share/sounds/sf2/FluidR3_GM.sf2, --rate default 44100)",
     RunRenderAudio},
    {"draw",
     "draw SESSION OUT.png [--from BAR] [--to BAR] [--width W] [--height H] [--colors MODE] [--minor]\n"
     "      draw a session (or a .mid) as a piano roll: bars FROM to TO (default the whole song), W x H pixels\n"
     "      (default 1600 wide, 96 pixels a track), note colours of colour mode MODE (0 single colour, the\n"
     "      default; 1 full spectrum; 2-13 the major scale on C..B, --minor the minor scale)",
     RunDraw},
};
const int kQvxMediaCommandCount = sizeof kQvxMediaCommands / sizeof kQvxMediaCommands[0];

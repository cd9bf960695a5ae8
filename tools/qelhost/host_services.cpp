// The host services: the registered message "QelFxExecuteFunction" sent (or
// posted) to the host's main window, wParam the service code, lParam the
// integer. Window thread.
#include <algorithm>
#include <cstring>

#include "qelhost.h"
#include "timebase/tempo_map.h"

// Tempo rows are read as kTempoRowWords u32 each.
static_assert(sizeof(TempoRow) == kTempoRowWords * sizeof(uint32_t));

namespace {

constexpr size_t kMaxLabelChars = 260;

// Grid-note codes 1-21 as fractions of a quarter note.
struct GridFraction {
  uint32_t num;
  uint32_t den;
};
constexpr GridFraction kGridNotes[21] = {
    {4, 1}, {2, 1},  {1, 1},  {1, 2},  {1, 4},  {1, 8},  {1, 16}, {6, 1},  {3, 1},  {3, 2},  {3, 4},
    {3, 8}, {3, 16}, {3, 32}, {8, 3},  {4, 3},  {2, 3},  {1, 3},  {1, 6},  {1, 12}, {1, 24},
};

std::string RowText(const uint32_t* row) {
  std::string text = "tempo-row";
  char number[16];
  for (uint32_t i = 0; i < kTempoRowWords; ++i) {
    std::snprintf(number, sizeof number, " %u", row[i]);
    text += number;
  }
  return text;
}

void Locate(Host& h, uint32_t position) {
  if (h.engineTakesLocates.load()) {
    // The transport is running: the engine jumps there at its next buffer.
    h.locateTarget.store(position);
    h.locatePending.store(true);
    return;
  }
  LogLine(h, "locate " + std::to_string(position));
  ReportPosition(h, h.windowCalls, position);
}

void Prompt(Host& h) {
  FxRecord& r = *h.record;
  const std::string caption = TextAt(r.svcAddr2, kMaxLabelChars);
  const std::string hint = TextAt(r.svcAddr3, kMaxLabelChars);
  char* buffer = PointerAt<char>(r.svcAddr4);
  const int32_t maxLength = std::max<int32_t>(r.svcValue2, 0);
  const bool digitsOnly = r.svcValue3 == 1;

  PromptAnswer answer{true, {}};
  if (!h.answers.empty()) {
    answer = h.answers.front();
    h.answers.pop_front();
  }
  if (answer.cancel || buffer == nullptr) {
    r.svcValue4 = 1;
    LogLine(h, "prompt " + Quote(caption) + " " + Quote(hint) + " -> cancel");
    return;
  }
  // A digits-only field takes no other characters, as an edit control would.
  std::string text;
  for (const char c : answer.text)
    if (!digitsOnly || (c >= '0' && c <= '9')) text += c;
  if (text.size() > static_cast<size_t>(maxLength)) text.resize(static_cast<size_t>(maxLength));
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  r.svcValue4 = 0;
  LogLine(h, "prompt " + Quote(caption) + " " + Quote(hint) + " -> " + Quote(text));
}

void TakeTempoMap(Host& h) {
  const FxRecord& r = *h.record;
  const auto* rows = PointerAt<const uint32_t>(r.svcAddr1);
  const uint32_t count = r.svcValue1 < 0 ? 0u : std::min<uint32_t>(static_cast<uint32_t>(r.svcValue1), kMaxTempoRows);
  LogLine(h, "tempo-map rows=" + std::to_string(r.svcValue1) + " ppq10=" + std::to_string(r.svcValue4) +
                 " offset=" + std::to_string(r.svcValue5));
  h.tempoRows.clear();
  if (rows == nullptr || IsBadReadPtr(rows, count * kTempoRowWords * sizeof(uint32_t))) return;
  h.tempoRows.assign(rows, rows + count * kTempoRowWords);
  for (uint32_t i = 0; i < count; ++i) LogLine(h, RowText(&h.tempoRows[i * kTempoRowWords]));
}

}  // namespace

uint32_t GridNoteTicks(int32_t code, uint32_t ppq) {
  if (code < 1 || code > 21) return 0;
  const GridFraction f = kGridNotes[code - 1];
  return static_cast<uint32_t>(static_cast<uint64_t>(ppq) * f.num / f.den);
}

// The grid is gridTicks at the host's own tempo: G = gridTicks * rate * 60000
// / (tempoMilli * ppq) samples. A position rounds up to the next grid line
// when its fraction of a grid step is at least roundingPercent / 100 (so 50
// rounds to the nearest line, 70 leans earlier, 30 later, 100 goes to the
// line at or before it and 0 to the line after it). Exact integer arithmetic.
uint32_t SnapToGrid(const Host& h, uint32_t position, int32_t roundingPercent) {
  const HostSettings& s = h.settings;
  if (!h.gridSnapOn || s.gridTicks == 0 || s.tempoMilli == 0 || s.ppq == 0 || s.sampleRate == 0) return position;
  const uint64_t num = static_cast<uint64_t>(s.gridTicks) * s.sampleRate * 60000u;
  const uint64_t den = static_cast<uint64_t>(s.tempoMilli) * s.ppq;
  const uint64_t percent = static_cast<uint64_t>(std::clamp<int32_t>(roundingPercent, 0, 100));
  const uint64_t scaled = static_cast<uint64_t>(position) * den;
  uint64_t step = scaled / num;
  const uint64_t rest = scaled % num;
  if (rest * 100 >= percent * num) ++step;
  const uint64_t snapped = (step * num * 2 + den) / (den * 2);
  return snapped > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(snapped);
}

void FillTimeBase(Host& h) {
  FxRecord& r = *h.record;
  r.hostTempoMilli = h.settings.tempoMilli;
  r.hostMeterNum = h.settings.meterNum;
  r.hostMeterDen = h.settings.meterDen;
  r.hostPpqTimes10 = h.settings.ppq * 10;
}

LRESULT HandleHostService(Host& h, WPARAM wParam, LPARAM lParam) {
  const auto code = static_cast<int32_t>(wParam);
  const auto value = static_cast<int32_t>(lParam);
  FxRecord& r = *h.record;
  LogLine(h, "svc " + std::to_string(code) + " " + std::to_string(value));
  if (h.plugin == nullptr) return 0;
  switch (code) {
    case 14: {
      const std::string label = TextAt(r.svcAddr1, kMaxLabelChars);
      h.undoLabels.push_back(label);
      LogLine(h, "undo " + Quote(label));
      break;
    }
    case 16:
      if (value == 4) {
        FillTimeBase(h);
        LogLine(h, "timebase tempo=" + std::to_string(r.hostTempoMilli) + " meter=" + std::to_string(r.hostMeterNum) +
                       "/" + std::to_string(r.hostMeterDen) + " ppq10=" + std::to_string(r.hostPpqTimes10));
      } else if (value == 6) {
        std::string path = h.projectPath;
        if (path.empty()) path = h.startFolder + "\\Untitled.qpj";
        path.resize(std::min(path.size(), sizeof h.projectPathText - 1));
        std::memcpy(h.projectPathText, path.c_str(), path.size() + 1);
        r.svcAddr1 = AddressOf(h.projectPathText);
        LogLine(h, "project " + Quote(path));
      }
      break;
    case 17:
      Locate(h, static_cast<uint32_t>(value));
      break;
    case 32: {
      const uint32_t before = static_cast<uint32_t>(r.svcValue1);
      const uint32_t after = SnapToGrid(h, before, value);
      r.svcValue1 = static_cast<int32_t>(after);
      LogLine(h, "snap " + std::to_string(before) + " -> " + std::to_string(after));
      break;
    }
    case 33:
      if (value == 1) {
        const uint32_t ticks = GridNoteTicks(r.svcValue2, h.settings.ppq);
        if (ticks > 0) h.settings.gridTicks = ticks;
        h.gridSnapOn = h.settings.gridTicks > 0;
        LogLine(h, "grid on " + std::to_string(h.settings.gridTicks));
      } else {
        h.gridSnapOn = false;
        LogLine(h, "grid off");
      }
      break;
    case 40:
      Prompt(h);
      break;
    case 52: {
      const uint32_t target = SnapToGrid(h, static_cast<uint32_t>(value), r.svcValue1);
      Locate(h, target);
      break;
    }
    case 54:
      TakeTempoMap(h);
      break;
    default:
      // 19, 22, 23, 25, 26, 51, 70, 400-405: noted in the log only.
      break;
  }
  return 0;
}

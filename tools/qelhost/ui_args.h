// The arguments of the host's window commands (window, menu, key, click,
// drag, wheel, move, popup answers, pixel, screenshot, repaint-time), parsed
// from the text after the command word. Portable (no <windows.h>): the
// virtual-key codes are the Windows values, spelled out here, so the parsing
// is tested natively. Every parser returns "" or the error text for the
// script's error line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui_args {

// One word of the argument text; a double-quoted word keeps its spaces and
// takes \" and \\ as escapes.
struct Token {
  std::string text;
  bool quoted = false;
};

inline std::string Tokenize(std::string_view text, std::vector<Token>& out) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char d = text[i++];
        if (d == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\')) {
          t.text += text[i++];
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          t.text += d;
        }
      }
      if (!closed) return "unclosed quote";
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') t.text += text[i++];
    }
    out.push_back(t);
  }
  return {};
}

// A signed decimal or 0x hexadecimal number within int32.
inline bool ParseInt(std::string_view s, int32_t& out) {
  if (s.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    i = 1;
  }
  int base = 10;
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    if (v > 0x80000000LL) return false;
  }
  if (!negative && v > 0x7FFFFFFFLL) return false;
  out = static_cast<int32_t>(negative ? -v : v);
  return true;
}

inline std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Windows virtual-key codes of the named keys.
struct KeyName {
  const char* name;
  uint16_t vk;
};
inline constexpr KeyName kKeyNames[] = {
    {"BACKSPACE", 0x08}, {"BACK", 0x08},      {"TAB", 0x09},       {"CLEAR", 0x0C},     {"ENTER", 0x0D},
    {"RETURN", 0x0D},    {"SHIFT", 0x10},     {"CTRL", 0x11},      {"CONTROL", 0x11},   {"ALT", 0x12},
    {"MENU", 0x12},      {"PAUSE", 0x13},     {"CAPSLOCK", 0x14},  {"ESCAPE", 0x1B},    {"ESC", 0x1B},
    {"SPACE", 0x20},     {"PAGEUP", 0x21},    {"PRIOR", 0x21},     {"PAGEDOWN", 0x22},  {"NEXT", 0x22},
    {"END", 0x23},       {"HOME", 0x24},      {"LEFT", 0x25},      {"UP", 0x26},        {"RIGHT", 0x27},
    {"DOWN", 0x28},      {"INSERT", 0x2D},    {"INS", 0x2D},       {"DELETE", 0x2E},    {"DEL", 0x2E},
    {"MULTIPLY", 0x6A},  {"ADD", 0x6B},       {"SEPARATOR", 0x6C}, {"SUBTRACT", 0x6D},  {"DECIMAL", 0x6E},
    {"DIVIDE", 0x6F},    {"NUMLOCK", 0x90},   {"SCROLLLOCK", 0x91}, {"SEMICOLON", 0xBA}, {"PLUS", 0xBB},
    {"EQUALS", 0xBB},    {"COMMA", 0xBC},     {"MINUS", 0xBD},     {"PERIOD", 0xBE},    {"SLASH", 0xBF},
    {"BACKQUOTE", 0xC0}, {"LBRACKET", 0xDB},  {"BACKSLASH", 0xDC}, {"RBRACKET", 0xDD},  {"QUOTE", 0xDE},
};

// KEY: a name above, A-Z, a digit 0-9 (the digit key), F1-F24, NUMPAD0-9,
// or a virtual-key number of two or more digits (or 0x..), 8 to 254.
inline bool ParseKey(std::string_view word, uint16_t& vk) {
  const std::string k = Upper(word);
  if (k.size() == 1 && ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9'))) {
    vk = static_cast<uint16_t>(k[0]);
    return true;
  }
  for (const KeyName& n : kKeyNames)
    if (k == n.name) {
      vk = n.vk;
      return true;
    }
  int32_t n = 0;
  if (k.size() >= 2 && k[0] == 'F' && ParseInt(std::string_view(k).substr(1), n) && n >= 1 && n <= 24 &&
      k[1] != '0' && k[1] != '+' && k[1] != '-') {
    vk = static_cast<uint16_t>(0x70 + n - 1);
    return true;
  }
  if (k.size() == 7 && k.rfind("NUMPAD", 0) == 0 && k[6] >= '0' && k[6] <= '9') {
    vk = static_cast<uint16_t>(0x60 + (k[6] - '0'));
    return true;
  }
  if (k.size() >= 2 && ParseInt(k, n) && n >= 8 && n <= 254) {
    vk = static_cast<uint16_t>(n);
    return true;
  }
  return false;
}

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool operator==(const Modifiers&) const = default;
};

// A modifier word; true when `word` was one.
inline bool TakeModifier(const Token& t, Modifiers& m) {
  if (t.quoted) return false;
  const std::string w = Upper(t.text);
  if (w == "SHIFT") m.shift = true;
  else if (w == "CTRL" || w == "CONTROL") m.ctrl = true;
  else if (w == "ALT") m.alt = true;
  else return false;
  return true;
}

enum class Button { kLeft, kRight, kMiddle };

inline bool TakeButton(const Token& t, Button& b) {
  if (t.quoted) return false;
  const std::string w = Upper(t.text);
  if (w == "LEFT") b = Button::kLeft;
  else if (w == "RIGHT") b = Button::kRight;
  else if (w == "MIDDLE") b = Button::kMiddle;
  else return false;
  return true;
}

inline const char* ButtonWord(Button b) {
  switch (b) {
    case Button::kLeft: return "left";
    case Button::kRight: return "right";
    case Button::kMiddle: return "middle";
  }
  return "left";
}

// "key=value" with the given key; `value` is what follows the '='.
inline bool TakeOption(const Token& t, std::string_view key, std::string& value) {
  if (t.quoted || t.text.size() <= key.size() || t.text.compare(0, key.size(), key) != 0 || t.text[key.size()] != '=')
    return false;
  value = t.text.substr(key.size() + 1);
  return true;
}

// "key=N" with N from low to high: true when the word is that option; a bad
// value sets `error`.
inline bool TakeBounded(const Token& t, std::string_view key, int32_t low, int32_t high, int32_t& out,
                        std::string& error) {
  std::string v;
  if (!TakeOption(t, key, v)) return false;
  if (!ParseInt(v, out) || out < low || out > high)
    error = std::string(key) + " is " + std::to_string(low) + " to " + std::to_string(high) + ": " + v;
  return true;
}

// A plug-in window: its class and, where several share one, its title.
struct Target {
  std::string windowClass;
  std::string title;
  bool hasTitle = false;
};

// CLASS ["TITLE"] at tokens[at]; moves `at` past them.
inline std::string TakeTarget(const std::vector<Token>& tokens, size_t& at, Target& target) {
  if (at >= tokens.size() || tokens[at].quoted) return "a window class is missing";
  target.windowClass = tokens[at++].text;
  if (at < tokens.size() && tokens[at].quoted) {
    target.title = tokens[at++].text;
    target.hasTitle = true;
  }
  return {};
}

inline std::string TakePoint(const std::vector<Token>& tokens, size_t& at, int32_t& x, int32_t& y) {
  if (at + 1 >= tokens.size() || !ParseInt(tokens[at].text, x) || !ParseInt(tokens[at + 1].text, y))
    return "expected client coordinates X Y";
  at += 2;
  return {};
}

// window CLASS ["TITLE"]; pixel CLASS ["TITLE"] X Y
struct WindowArgs {
  Target target;
};
inline std::string ParseWindow(std::string_view text, WindowArgs& a) {
  std::vector<Token> t;
  if (std::string e = Tokenize(text, t); !e.empty()) return e;
  size_t at = 0;
  if (std::string e = TakeTarget(t, at, a.target); !e.empty()) return e;
  return at == t.size() ? std::string() : "unexpected: " + t[at].text;
}

struct PixelArgs {
  Target target;
  int32_t x = 0, y = 0;
};
inline std::string ParsePixel(std::string_view text, PixelArgs& a) {
  std::vector<Token> t;
  if (std::string e = Tokenize(text, t); !e.empty()) return e;
  size_t at = 0;
  if (std::string e = TakeTarget(t, at, a.target); !e.empty()) return e;
  if (std::string e = TakePoint(t, at, a.x, a.y); !e.empty()) return e;
  return at == t.size() ? std::string() : "unexpected: " + t[at].text;
}

// screenshot CLASS ["TITLE"] FILE.png [client]
struct ScreenshotArgs {
  Target target;
  std::string file;
  bool clientOnly = false;  // the client area alone, not the whole window
};
inline std::string ParseScreenshot(std::string_view text, ScreenshotArgs& a) {
  std::vector<Token> t;
  if (std::string e = Tokenize(text, t); !e.empty()) return e;
  size_t at = 0;
  if (std::string e = TakeTarget(t, at, a.target); !e.empty()) return e;
  if (t.size() == at + 2 && !t.back().quoted && Upper(t.back().text) == "CLIENT") {
    a.clientOnly = true;
    t.pop_back();
  }
  if (at + 1 != t.size()) return "expected one file name after the window";
  a.file = t[at].text;
  if (a.file.size() < 5 || Upper(a.file.substr(a.file.size() - 4)) != ".PNG") return "the file name must end in .png";
  return {};
}

// key KEY [shift] [ctrl] [alt] [to=CLASS]
struct KeyArgs {
  uint16_t vk = 0;
  Modifiers mods;
  std::string toClass;
};
inline std::string ParseKeyCommand(std::string_view text, KeyArgs& a) {
  std::vector<Token> t;
  if (std::string e = Tokenize(text, t); !e.empty()) return e;
  if (t.empty() || t[0].quoted || !ParseKey(t[0].text, a.vk)) return t.empty() ? "a key is missing" : "unknown key: " + t[0].text;
  for (size_t i = 1; i < t.size(); ++i) {
    std::string v;
    if (TakeModifier(t[i], a.mods)) continue;
    if (TakeOption(t[i], "to", v) && !v.empty()) {
      a.toClass = v;
      continue;
    }
    return "unexpected: " + t[i].text;
  }
  return {};
}

// click CLASS ["TITLE"] X Y [left|right|middle] [shift] [ctrl] [alt] [hold=MS] [double]
struct ClickArgs {
  Target target;
  int32_t x = 0, y = 0;
  Button button = Button::kLeft;
  Modifiers mods;
  int32_t holdMs = 0;
  bool doubleClick = false;
};
inline std::string ParseClick(std::string_view text, ClickArgs& a) {
  std::vector<Token> t;
  if (std::string e = Tokenize(text, t); !e.empty()) return e;
  size_t at = 0;
  if (std::string e = TakeTarget(t, at, a.target); !e.empty()) return e;
  if (std::string e = TakePoint(t, at, a.x, a.y); !e.empty()) return e;
  for (; at < t.size(); ++at) {
    if (TakeModifier(t[at], a.mods) || TakeButton(t[at], a.button)) continue;
    if (!t[at].quoted && Upper(t[at].text) == "DOUBLE") {
      a.doubleClick = true;
      continue;
    }
    std::string error;
    if (TakeBounded(t[at], "hold", 0, 60000, a.holdMs, error)) {
      if (!error.empty()) return error;
      continue;
    }
    return "unexpected: " + t[at].text;
  }
  return {};
}

// drag CLASS ["TITLE"] X1 Y1 X2 Y2 [button] [mods] [steps=N] [hold=MS] [right-click]
// right-click: a right press and release after the last move, before the
// drag's own button is released.
struct DragArgs {
  Target target;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Button button = Button::kLeft;
  Modifiers mods;
  int32_t steps = 8;
  int32_t holdMs = 0;  // pause after the press, before the first move
  bool rightClick = false;
};
inline std::string ParseDrag(std::string_view text, DragArgs& a) {
  std::vector<Token> t;
  if (std::string e = Tokenize(text, t); !e.empty()) return e;
  size_t at = 0;
  if (std::string e = TakeTarget(t, at, a.target); !e.empty()) return e;
  if (std::string e = TakePoint(t, at, a.x1, a.y1); !e.empty()) return e;
  if (std::string e = TakePoint(t, at, a.x2, a.y2); !e.empty()) return "expected X1 Y1 X2 Y2";
  for (; at < t.size(); ++at) {
    if (TakeModifier(t[at], a.mods) || TakeButton(t[at], a.button)) continue;
    if (!t[at].quoted && Upper(t[at].text) == "RIGHT-CLICK") {
      a.rightClick = true;
      continue;
    }
    std::string error;
    if (TakeBounded(t[at], "steps", 1, 1000, a.steps, error) || TakeBounded(t[at], "hold", 0, 60000, a.holdMs, error)) {
      if (!error.empty()) return error;
      continue;
    }
    return "unexpected: " + t[at].text;
  }
  return {};
}

// The drag's pointer positions after the press: `steps` points evenly from
// the start to the end (the last one exactly the end), rounded to the nearest
// pixel, halves away from zero.
struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
inline int32_t Lerp(int32_t a, int32_t b, int32_t i, int32_t n) {
  const int64_t num = static_cast<int64_t>(b - a) * i * 2;
  const int64_t den = static_cast<int64_t>(n) * 2;
  const int64_t q = num >= 0 ? (num + n) / den : -((-num + n) / den);
  return static_cast<int32_t>(a + q);
}
inline std::vector<Point> DragPath(const DragArgs& a) {
  std::vector<Point> path;
  for (int32_t i = 1; i <= a.steps; ++i) path.push_back({Lerp(a.x1, a.x2, i, a.steps), Lerp(a.y1, a.y2, i, a.steps)});
  return path;
}

// wheel CLASS ["TITLE"] X Y DELTA [mods]; move CLASS ["TITLE"] X Y [mods]
struct WheelArgs {
  Target target;
  int32_t x = 0, y = 0;
  int32_t delta = 0;
  Modifiers mods;
};
inline std::string ParseWheel(std::string_view text, WheelArgs& a, bool withDelta) {
  std::vector<Token> t;
  if (std::string e = Tokenize(text, t); !e.empty()) return e;
  size_t at = 0;
  if (std::string e = TakeTarget(t, at, a.target); !e.empty()) return e;
  if (std::string e = TakePoint(t, at, a.x, a.y); !e.empty()) return e;
  if (withDelta) {
    if (at >= t.size() || !ParseInt(t[at].text, a.delta) || a.delta == 0 || a.delta < -32768 || a.delta > 32767)
      return "expected a wheel DELTA (-32768 to 32767, not 0; 120 is one notch away from the user)";
    ++at;
  }
  for (; at < t.size(); ++at)
    if (!TakeModifier(t[at], a.mods)) return "unexpected: " + t[at].text;
  return {};
}

// popup-pick "TEXT" | popup-pick id=N
struct PopupPick {
  bool byId = false;
  int32_t id = 0;
  std::string text;
};
inline std::string ParsePopupPick(std::string_view text, PopupPick& a) {
  std::vector<Token> t;
  if (std::string e = Tokenize(text, t); !e.empty()) return e;
  if (t.size() != 1) return "expected one \"TEXT\" or id=N";
  std::string v;
  if (TakeOption(t[0], "id", v)) {
    if (!ParseInt(v, a.id) || a.id < 0 || a.id > 0xFFFF) return "id is 0 to 65535: " + v;
    a.byId = true;
    return {};
  }
  if (!t[0].quoted) return "the item text goes in double quotes";
  a.text = t[0].text;
  return {};
}

// Whether a menu item's text answers a popup-pick "TEXT": equal as it is, or
// equal once '&' marks are removed ("&&" stays one '&') and the text from a
// tab on (a shortcut column) is dropped.
inline std::string PlainMenuText(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\t') break;
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}
inline bool MenuTextMatches(std::string_view itemText, std::string_view wanted) {
  return itemText == wanted || PlainMenuText(itemText) == wanted;
}

// menu ID; menu-state ID
inline std::string ParseMenuId(std::string_view text, int32_t& id) {
  std::vector<Token> t;
  if (std::string e = Tokenize(text, t); !e.empty()) return e;
  if (t.size() != 1 || !ParseInt(t[0].text, id) || id < 0 || id > 0xFFFF) return "expected a menu item id 0 to 65535";
  return {};
}

// repaint-time CLASS ["TITLE"] N [frame] [rect=L,T,R,B]
struct RepaintArgs {
  Target target;
  int32_t count = 0;
  bool frame = false;
  bool hasRect = false;
  int32_t rect[4] = {0, 0, 0, 0};
};
inline std::string ParseRepaint(std::string_view text, RepaintArgs& a) {
  std::vector<Token> t;
  if (std::string e = Tokenize(text, t); !e.empty()) return e;
  size_t at = 0;
  if (std::string e = TakeTarget(t, at, a.target); !e.empty()) return e;
  if (at >= t.size() || !ParseInt(t[at].text, a.count) || a.count < 1 || a.count > 1000000)
    return "expected a repeat count 1 to 1000000";
  for (++at; at < t.size(); ++at) {
    std::string v;
    if (!t[at].quoted && Upper(t[at].text) == "FRAME") {
      a.frame = true;
      continue;
    }
    if (TakeOption(t[at], "rect", v)) {
      std::vector<std::string> parts(1);
      for (const char c : v) {
        if (c == ',') parts.emplace_back();
        else parts.back() += c;
      }
      if (parts.size() != 4) return "rect is L,T,R,B: " + v;
      for (int n = 0; n < 4; ++n)
        if (!ParseInt(parts[static_cast<size_t>(n)], a.rect[n])) return "rect is L,T,R,B: " + v;
      if (a.rect[2] <= a.rect[0] || a.rect[3] <= a.rect[1]) return "rect is empty: " + v;
      a.hasRect = true;
      continue;
    }
    return "unexpected: " + t[at].text;
  }
  return {};
}

}  // namespace ui_args

// How the reference host quotes a text in its log: "..." with newline,
// carriage return, tab and double quote escaped, other control characters as
// \xHH; backslashes (Windows paths) stay as they are. Shared with the
// integration tests, which build expected log lines with it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string QuoteLogText(std::string_view text) {
  std::string q = "\"";
  for (const char c : text) {
    switch (c) {
      case '\n': q += "\\n"; break;
      case '\r': q += "\\r"; break;
      case '\t': q += "\\t"; break;
      case '"': q += "\\\""; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
          q += hex;
        } else {
          q += c;
        }
    }
  }
  return q + "\"";
}

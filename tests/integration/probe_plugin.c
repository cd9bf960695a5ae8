/* A stand-in plug-in for testing the reference host itself: each command code
 * from 1000 on makes one host-service call (or hangs, or crashes) and hands
 * what the host answered back in cmdValue1..3 or the cmdData buffer, which
 * the host logs. Its fills write one message per buffer and port. Built by
 * host_test.cpp with the MinGW cross compiler when the tests run:
 *   i686-w64-mingw32-gcc -shared -o probe.dll probe_plugin.c -Wl,--kill-at -luser32 -lcomdlg32
 */
#include <windows.h>
#include <commdlg.h>
#include <stdint.h>
#include <string.h>

/* Host record offsets. */
enum {
  HOST_WINDOW = 0, CMD1 = 12, CMD2 = 16, CMD3 = 20, CMD4 = 24, CMD_DATA = 44, CMD_PATH = 48,
  SV1 = 60, SV2 = 64, SV3 = 68, SV4 = 72, SV5 = 76, SA1 = 92, SA2 = 96, SA3 = 100, SA4 = 104,
  PLUGIN_NAME = 156, TRANSPORT_MODE = 232, BUFFER_BYTES = 236, BUFFER_PASS = 240, BUFFER_START = 252,
  NEW_POSITION = 256, PLAY_START = 260, TEMPO = 500, METER_NUM = 504, METER_DEN = 508, PPQ10 = 512
};

static uint8_t* record;
static UINT serviceMessage;
static uint8_t* queues[16];
static uint32_t queueBytes[16];
static uint32_t reports, lastReported, playStart, playMode;
static char promptText[64];
static int32_t promptRect[4];
static const char kBlockMagic[8] = {'P', 'R', 'O', 'B', 'E', 'B', 'L', 'K'};
/* Two tempo rows: 120 BPM 4/4 from 0, the end row at 88200. */
static uint32_t tempoRows[18] = {0, 1, 1, 0, 120000, 4, 4, 0, 0, 88200, 2, 1, 0, 0xFFFFFFFFu, 4, 4, 0, 0};

static uint32_t* Field(uint32_t offset) { return (uint32_t*)(record + offset); }
static uint32_t Addr(const void* p) { return (uint32_t)(uintptr_t)p; }
static void* Ptr(uint32_t a) { return (void*)(uintptr_t)a; }

static LRESULT Service(int code, int value) {
  return SendMessageA((HWND)Ptr(*Field(HOST_WINDOW)), serviceMessage, (WPARAM)code, (LPARAM)value);
}

static void CopyOut(const char* text) {
  char* out = (char*)Ptr(*Field(CMD_DATA));
  if (out == NULL || text == NULL) return;
  size_t n = strlen(text);
  if (n > 259) n = 259;
  memcpy(out, text, n);
  out[n] = '\0';
}

__declspec(dllexport) int32_t __stdcall FxInit(void* hostRecord) {
  record = (uint8_t*)hostRecord;
  serviceMessage = RegisterWindowMessageA("QelFxExecuteFunction");
  strcpy((char*)record + PLUGIN_NAME, "Probe");
  return 0;
}

__declspec(dllexport) int32_t __stdcall FxMainHandler(int32_t code) {
  switch (code) {
    case 2:
      playStart = *Field(PLAY_START);
      playMode = *Field(TRANSPORT_MODE);
      return 0;
    case 10: { /* load: the block must start with the magic and hold the project path */
      const char* block = (const char*)Ptr(*Field(CMD_DATA));
      const char* path = (const char*)Ptr(*Field(CMD_PATH));
      const int mine = block != NULL && memcmp(block, kBlockMagic, 8) == 0;
      *Field(CMD3) = mine ? 0 : 1;
      *Field(CMD1) = *Field(CMD4);
      *Field(CMD2) = mine && path != NULL && strcmp(block + 8, path) == 0;
      return 0;
    }
    case 11: { /* save: magic and the project path */
      char* block = (char*)Ptr(*Field(CMD_DATA));
      const char* path = (const char*)Ptr(*Field(CMD_PATH));
      if (block == NULL || path == NULL || strlen(path) > 1000) {
        *Field(CMD2) = 0;
        return 0;
      }
      memcpy(block, kBlockMagic, 8);
      strcpy(block + 8, path);
      *Field(CMD2) = (uint32_t)(8 + strlen(path) + 1);
      return 0;
    }
    case 19: { /* tempo rows: the first row's tempo and the last row's start */
      const uint32_t* rows = (const uint32_t*)Ptr(*Field(CMD_DATA));
      const uint32_t n = *Field(CMD1);
      *Field(CMD2) = rows != NULL && n > 0 ? rows[4] : 0;
      *Field(CMD3) = rows != NULL && n > 0 ? rows[(n - 1) * 9] : 0;
      return 0;
    }
    case 404:
      if (*Field(CMD1) < 16) {
        queues[*Field(CMD1)] = (uint8_t*)Ptr(*Field(CMD_DATA));
        queueBytes[*Field(CMD1)] = *Field(CMD2);
      }
      return 0;
    case 1000:
      *Field(SA1) = Addr("Probe \"Undo\" Label");
      Service(14, 4);
      return 0;
    case 1001:
      *Field(TEMPO) = *Field(METER_NUM) = *Field(METER_DEN) = *Field(PPQ10) = 0;
      Service(16, 4);
      *Field(CMD1) = *Field(TEMPO);
      *Field(CMD2) = *Field(METER_NUM) * 100 + *Field(METER_DEN);
      *Field(CMD3) = *Field(PPQ10);
      return 0;
    case 1002:
      *Field(SA1) = 0;
      Service(16, 6);
      CopyOut((const char*)Ptr(*Field(SA1)));
      return 0;
    case 1003: /* snap cmdValue1 with rounding percent cmdValue2 */
      *Field(SV1) = *Field(CMD1);
      Service(32, (int)*Field(CMD2));
      *Field(CMD1) = *Field(SV1);
      return 0;
    case 1004: { /* prompt: maximum length cmdValue1, digits only when cmdValue2 */
      uint32_t maxLength = *Field(CMD1);
      if (maxLength > sizeof promptText - 1) maxLength = sizeof promptText - 1;
      strcpy(promptText, "120");
      *Field(SA1) = Addr(promptRect);
      *Field(SA2) = Addr("Tempo");
      *Field(SA3) = Addr("Beats per minute");
      *Field(SA4) = Addr(promptText);
      *Field(SV1) = *Field(HOST_WINDOW);
      *Field(SV2) = maxLength;
      *Field(SV3) = *Field(CMD2) ? 1 : 0;
      *Field(SV4) = 1;
      Service(40, 0);
      promptText[maxLength] = '\0';
      *Field(CMD1) = *Field(SV4);
      CopyOut(promptText);
      return 0;
    }
    case 1005:
      *Field(SV1) = 2;
      *Field(SV4) = 4800;
      *Field(SA1) = Addr(tempoRows);
      *Field(SV5) = 7;
      Service(54, 0);
      return 0;
    case 1006:
      *Field(CMD1) = (uint32_t)MessageBoxA((HWND)Ptr(*Field(HOST_WINDOW)), "Save the changes?\nAll of them.", "NOTICE!",
                                           MB_OKCANCEL | MB_ICONWARNING | MB_TOPMOST | MB_TASKMODAL);
      return 0;
    case 1007: /* locate to cmdValue1 */
      Service(17, (int)*Field(CMD1));
      *Field(CMD1) = reports;
      *Field(CMD2) = lastReported;
      return 0;
    case 1008: /* snapped locate to cmdValue1 with rounding percent cmdValue2 */
      *Field(SV1) = *Field(CMD2);
      Service(52, (int)*Field(CMD1));
      *Field(CMD1) = reports;
      *Field(CMD2) = lastReported;
      return 0;
    case 1009: /* hangs */
      for (;;) Sleep(1000);
    case 1010: /* crashes */
      *(volatile int*)Ptr(0) = 1;
      return 0;
    case 1011: /* what the transport reported */
      *Field(CMD1) = reports;
      *Field(CMD2) = lastReported;
      *Field(CMD3) = playStart * 100 + playMode;
      return 0;
    case 1014: /* host session values 0, 4 and 6 (offsets 288, 304, 316) */
      *Field(CMD1) = *Field(288);
      *Field(CMD2) = *Field(304);
      *Field(CMD3) = *Field(316);
      return 0;
    case 1012: /* open dialog, the file must exist */
    case 1013: { /* save dialog, asking before replacing a file */
      static char path[260];
      OPENFILENAMEA ofn;
      memset(&ofn, 0, sizeof ofn);
      path[0] = '\0';
      ofn.lStructSize = sizeof ofn;
      ofn.hwndOwner = (HWND)Ptr(*Field(HOST_WINDOW));
      ofn.lpstrFilter = "All Files  *.*\0*.*\0";
      ofn.nFilterIndex = 1;
      ofn.lpstrFile = path;
      ofn.nMaxFile = sizeof path;
      ofn.lpstrTitle = code == 1012 ? "Open Probe File" : "Save Probe File";
      ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY |
                  (code == 1012 ? OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST : OFN_OVERWRITEPROMPT);
      *Field(CMD1) = code == 1012 ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
      CopyOut(path);
      return 0;
    }
    default:
      return code;
  }
}

/* One message per fill: sample = buffer start, note-on on the port's channel,
 * key 60 + port, velocity the frame count modulo 128. A reset request queues
 * "reset all controllers" with sample 0. */
__declspec(dllexport) void __stdcall FxProcessBuffer(uint32_t port, int32_t unused) {
  (void)unused;
  if (port < 100 || port >= 116) return;
  const uint32_t i = port - 100;
  uint8_t* q = queues[i];
  if (q == NULL || queueBytes[i] < 16) return;
  const uint32_t start = *Field(BUFFER_START);
  const uint32_t end = 0xFFFFFFFFu;
  if (start == end) { /* reset request: all controllers off, sample 0 */
    memset(q, 0, 4);
    q[4] = (uint8_t)(0xB0 | i);
    q[5] = 121;
    q[6] = 0;
    q[7] = 0;
    memcpy(q + 8, &end, 4);
    return;
  }
  if (*Field(BUFFER_PASS) != 2) return;
  memcpy(q, &start, 4);
  q[4] = (uint8_t)(0x90 | i);
  q[5] = (uint8_t)(60 + i);
  q[6] = (uint8_t)((*Field(BUFFER_BYTES) / 8) % 128);
  q[7] = 0;
  memcpy(q + 8, &end, 4);
}

__declspec(dllexport) void __stdcall FxChangePosition(void) {
  ++reports;
  lastReported = *Field(NEW_POSITION);
}

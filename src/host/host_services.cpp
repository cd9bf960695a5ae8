/*
 * Carries requests to the host through the platform's function table. A service's further inputs
 * go into the svc fields of the one host record, SendHostService then passes the code and an
 * integer, and answers are read back from those same fields, so filling, sending and reading must
 * stay together. Message boxes bypass the record and go straight to the platform. Where the record
 * or a platform function is absent, calls fall back to a neutral result.
 */
#include "host/host_services.h"

#include <cstring>

#include "host/plugin.h"

int32_t SendHostService(Plugin& p, int32_t code, int32_t value) {
  if (p.platform.sendHostService == nullptr) return 0;
  return p.platform.sendHostService(p.platform.context, p.host.hostWindow, code, value);
}

void PostHostService(Plugin& p, int32_t code, int32_t value) {
  if (p.platform.postHostService == nullptr) return;
  p.platform.postHostService(p.platform.context, p.host.hostWindow, code, value);
}

HostAddress AddressOf(Plugin& p, const void* pointer) {
  // Null becomes address 0 and PointerAt turns 0 back into null, so "nothing" survives the trip
  // both ways.
  if (pointer == nullptr || p.platform.pointerToAddress == nullptr) return 0;
  return p.platform.pointerToAddress(p.platform.context, pointer);
}

void* PointerAt(Plugin& p, HostAddress address) {
  if (address == 0 || p.platform.addressToPointer == nullptr) return nullptr;
  return p.platform.addressToPointer(p.platform.context, address);
}

void TakeUndoPoint(Plugin& p, const char* label) {
  // A skipped undo point leaves undoTaken alone, so the count covers only labels that were passed
  // on.
  if (p.host.undoSuppression > 0 || p.host.record == nullptr) return;
  p.host.record->svcAddr1 = AddressOf(p, label);
  SendHostService(p, kSvcUndoPoint, 4);
  ++p.host.undoTaken;
}

void BeginUndoSuppression(Plugin& p) { ++p.host.undoSuppression; }

void EndUndoSuppression(Plugin& p) {
  // Stopping at zero keeps an unmatched end from disabling the next begin: from -1, a begin would
  // only reach 0, which TakeUndoPoint treats as not suppressed.
  if (p.host.undoSuppression > 0) --p.host.undoSuppression;
}

void NotifySessionChanged(Plugin& p) {
  ++p.store.changeCount;
  SendHostService(p, kSvcSessionChanged, 0);
}

void AskHostTimeBase(Plugin& p) { SendHostService(p, kSvcQuery, kQueryTimeBase); }

const char* AskHostProjectPath(Plugin& p) {
  if (p.host.record == nullptr) return nullptr;
  // Cleared first so that a host that writes no path yields null, not whatever address an earlier
  // service left in the field.
  p.host.record->svcAddr1 = 0;
  SendHostService(p, kSvcQuery, kQueryProjectPath);
  return static_cast<const char*>(PointerAt(p, p.host.record->svcAddr1));
}

uint32_t SnapToHostGrid(Plugin& p, uint32_t position, int32_t roundingPercent) {
  if (p.host.record == nullptr) return position;
  // The same field carries the position in and the snapped one out, so if nothing writes to it the
  // position comes back unchanged.
  p.host.record->svcValue1 = static_cast<int32_t>(position);
  SendHostService(p, kSvcSnapToGrid, roundingPercent);
  return static_cast<uint32_t>(p.host.record->svcValue1);
}

bool PromptHost(Plugin& p, const PromptRequest& request) {
  if (p.host.record == nullptr || request.text == nullptr) return false;
  // Comes before the svc fields are filled, so nothing done during this notice can overwrite the
  // prompt's inputs.
  Notify(p, &WindowNotices::beforeModalUi);
  FxRecord& r = *p.host.record;
  r.svcAddr1 = AddressOf(p, request.rect);
  r.svcAddr2 = AddressOf(p, request.caption);
  r.svcAddr3 = AddressOf(p, request.hint);
  r.svcAddr4 = AddressOf(p, request.text);
  r.svcValue1 = static_cast<int32_t>(request.owner);
  r.svcValue2 = request.maxLength;
  r.svcValue3 = request.digitsOnly ? 1 : 0;
  r.svcValue4 = 1;  // stays "not confirmed" unless the host answers
  SendHostService(p, kSvcPrompt, 0);
  // The host writes into our buffer; never trust it to have ended the text.
  if (request.maxLength >= 0) request.text[request.maxLength] = '\0';
  return r.svcValue4 == 0;
}

int32_t ShowMessageBox(Plugin& p, const char* text, const char* title, uint32_t style) {
  // With no message box available the answer counts as OK, so AskNotice returns true and its
  // caller proceeds as if the user had agreed.
  if (p.platform.messageBox == nullptr) return kAnswerOk;
  Notify(p, &WindowNotices::beforeModalUi);
  return p.platform.messageBox(p.platform.context, p.host.hostWindow, text, title,
                               style | kBoxTopMost | kBoxTaskModal);
}

int32_t ShowWarning(Plugin& p, const char* text) {
  return ShowMessageBox(p, text, kWarningTitle, kBoxOk | kBoxIconWarning);
}

bool AskNotice(Plugin& p, const char* text) {
  return ShowMessageBox(p, text, kNoticeTitle, kBoxOkCancel | kBoxIconWarning) == kAnswerOk;
}

void ShowInformation(Plugin& p, const char* text) {
  ShowMessageBox(p, text, kInformationTitle, kBoxOk | kBoxIconInformation);
}

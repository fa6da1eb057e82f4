#include "app/viewer/CYViewerClipboard.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "app/viewer/CYViewer.h"
#include "foundation/ZArray.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIPasteboard.h"
#include "platform/UIKit/UITimer.h"

namespace {

// The kinds of pasteboard content a clipboard carries, in the order they are
// written into it.
enum Kind { kPNG, kJPEG, kGIF, kTIFF, kRTF, kText, kKindCount };

std::optional<Kind> kindOfType(const ZString* type) {
  const char* name = type ? type->utf8String() : nullptr;
  if (!name) return std::nullopt;
  const std::string_view text(name);
  if (text == kCYClipboardTypePNG) return kPNG;
  if (text == kCYClipboardTypeJPEG) return kJPEG;
  if (text == kCYClipboardTypeGIF) return kGIF;
  if (text == kCYClipboardTypeTIFF) return kTIFF;
  if (text == kCYClipboardTypeRTF) return kRTF;
  if (text == UIPasteboard::kTypeUTF8PlainText || text == UIPasteboard::kTypeText) return kText;
  return std::nullopt;
}

ZSmartPtr<ZData> copyOf(const ZData* data) {
  return data ? ZData::createWithBytes(data->bytes(), data->length()) : nullptr;
}

double now() { return ZRunLoop::mainLoop()->clock()->now(); }

}  // namespace

ZSmartPtr<CYViewerClipboard> CYViewerClipboard::create(CYViewer* viewer, CYRemoteConnection* connection) {
  return ZSmartPtr<CYViewerClipboard>(new CYViewerClipboard(viewer, connection));
}

CYViewerClipboard::CYViewerClipboard(CYViewer* viewer, CYRemoteConnection* connection)
    : m_viewer(viewer), m_connection(connection) {
  m_cbOps = zCastBorrowed<MCYClipboardOperations>(connection);
  bindEvents();
  m_pasteboardCheckTimer = uiScheduledTimer(this, kPollInterval, true,
                                            [](CYViewerClipboard* self, ZTimer*) { self->pasteboardCheckTimer(); });
}

CYViewerClipboard::~CYViewerClipboard() { stop(); }

void CYViewerClipboard::stop() {
  if (m_pasteboardCheckTimer) {
    m_pasteboardCheckTimer->invalidate();
    m_pasteboardCheckTimer = nullptr;
  }
  if (!m_cbOps) return;
  m_cbOps->requestClipboard().removeTarget(this);
  m_cbOps->didSendClipboard().removeTarget(this);
  m_cbOps->didReceiveClipboardPromises().removeTarget(this);
  m_cbOps->willReceiveClipboard().removeTarget(this);
  m_cbOps->didReceiveClipboard().removeTarget(this);
  m_cbOps = nullptr;
}

void CYViewerClipboard::viewerDidAppear() { m_appearTS = now(); }

void CYViewerClipboard::viewerDidDisappear() { m_appearTS.reset(); }

// --- Events

template <class List, class Handler>
void CYViewerClipboard::bind(List& list, Handler handler) {
  const UIWeakPtr<CYViewerClipboard> weak(this);
  list.addScreen(this, [weak, handler](auto /*sender*/, auto... args) {
    if (const ZSmartPtr<CYViewerClipboard> self = weak.lock()) handler(self.get(), args...);
  });
}

void CYViewerClipboard::bindEvents() {
  if (!m_cbOps) return;
  bind(m_cbOps->requestClipboard(), [](CYViewerClipboard* self, CYClipboard*) { self->remoteRequestedClipboard(); });
  bind(m_cbOps->didSendClipboard(),
       [](CYViewerClipboard* self, ZResultValue result) { self->didSendClipboard(result.m_code); });
  bind(m_cbOps->didReceiveClipboardPromises(),
       [](CYViewerClipboard* self, CYClipboard* promised) { self->didReceiveClipboardPromises(promised); });
  bind(m_cbOps->willReceiveClipboard(), [](CYViewerClipboard* self) { self->willReceiveClipboard(); });
  bind(m_cbOps->didReceiveClipboard(), [](CYViewerClipboard* self, CYClipboard* clipboard, ZResultValue result) {
    self->didReceiveClipboard(clipboard, result.m_code);
  });
}

void CYViewerClipboard::remoteRequestedClipboard() {
  // The pasteboard may hold what the user copied anywhere on the device:
  // the remote side reads it uninvited only while the user lets the two be
  // kept in step.
  if (isAutoSyncRefused()) return;
  sendClipboard(true);
}

void CYViewerClipboard::didSendClipboard(int32_t result) {
  showTooltip(result < 0 ? "Failed to send clipboard" : "Clipboard sent");
}

void CYViewerClipboard::willReceiveClipboard() { showTooltip("Receiving clipboard...", false); }

void CYViewerClipboard::didReceiveClipboard(CYClipboard* clipboard, int32_t result) {
  if (result != 0 || !clipboard) {
    showTooltip("Failed to receive clipboard");
    return;
  }
  clipboardToPasteboard(clipboard);
  showTooltip("Clipboard received");
}

void CYViewerClipboard::didReceiveClipboardPromises(CYClipboard* promised) {
  const ZSmartPtr<CYClipboard> wanted = promised ? filterSensiblePasteboardType(promised) : nullptr;
  if (wanted && m_cbOps) {
    m_cbOps->requestRemoteClipboard(wanted.get());
    return;
  }
  if (const ZSmartPtr<CYViewer> viewer = m_viewer.lock()) viewer->hideTooltip();
}

void CYViewerClipboard::showTooltip(const char* text, bool autohide) {
  if (const ZSmartPtr<CYViewer> viewer = m_viewer.lock()) viewer->showTooltip(ZString::localized(text).get(), autohide);
}

// --- The poll and the user's actions

bool CYViewerClipboard::isAutoSyncOn() const {
  const ZSmartPtr<RFBServerSettings> settings = m_connection->currentSettings();
  return settings && settings->isClipboardAutoSyncAvailable() && settings->isClipboardAutoSyncEnabled();
}

bool CYViewerClipboard::isAutoSyncRefused() const {
  const ZSmartPtr<RFBServerSettings> settings = m_connection->currentSettings();
  return settings && settings->isClipboardAutoSyncAvailable() && !settings->isClipboardAutoSyncEnabled();
}

void CYViewerClipboard::pasteboardCheckTimer() {
  if (!m_cbOps || !m_appearTS) return;
  // The count is taken before the contents, so a change made while they
  // are read is seen on the next tick.
  const int64_t count = UIPasteboard::generalPasteboard()->changeCount();
  if (count == m_lastPasteboardChangeCount) return;
  if (now() - *m_appearTS <= kSettleAfterAppearing) return;
  if (isAutoSyncOn()) {
    const ZSmartPtr<RFBServerSettings> settings = m_connection->currentSettings();
    if (const ZSmartPtr<CYClipboard> clipboard = m_cbOps->remoteClipboard()) {
      int32_t result = 0;
      if (settings->clipboardCanSendPromises()) {
        if (pasteboardToClipboardPromises(clipboard.get())) result = m_cbOps->syncClipboard(clipboard.get());
      } else if (pasteboardToClipboard(clipboard.get())) {
        result = m_cbOps->setClipboard(clipboard.get());
      }
      // Not recorded: the same change is tried again on the next tick.
      if (result < 0) return;
    }
  }
  m_lastPasteboardChangeCount = count;
}

void CYViewerClipboard::sendClipboard(bool always) {
  const ZSmartPtr<CYClipboard> clipboard = m_cbOps ? m_cbOps->remoteClipboard() : nullptr;
  if (clipboard) {
    const bool wrote = pasteboardToClipboard(clipboard.get());
    if ((wrote || always) && m_cbOps->setClipboard(clipboard.get()) >= 0) {
      showTooltip("Sending clipboard...");
      return;
    }
  }
  showTooltip("Failed to send clipboard");
}

void CYViewerClipboard::requestRemoteClipboard() {
  if (!m_cbOps) return;
  showTooltip("Requesting clipboard...");
  if (m_cbOps->requestRemoteClipboard(nullptr) < 0) showTooltip("Failed to receive clipboard");
}

// --- Between the pasteboard and clipboards

bool CYViewerClipboard::pasteboardToClipboard(CYClipboard* clipboard) {
  UIPasteboard* board = UIPasteboard::generalPasteboard();
  const ZSmartPtr<ZArray> types = board->pasteboardTypes();
  std::array<ZSmartPtr<ZObject>, kKindCount> found;
  for (uint64_t i = 0; i < types->count(); ++i) {
    const ZSmartPtr<ZString> type = types->objectAtIndexAs<ZString>(i);
    const std::optional<Kind> kind = kindOfType(type.get());
    if (!kind || found[*kind]) continue;
    ZSmartPtr<ZObject> value = board->valueForPasteboardType(type.get());
    // Text counts only as a string, the rest only as data.
    const bool usable =
        *kind == kText ? zCastBorrowed<ZString>(value.get()) != nullptr : zCastBorrowed<ZData>(value.get()) != nullptr;
    if (usable) found[*kind] = std::move(value);
  }
  const auto data = [&](Kind kind) { return copyOf(zCastBorrowed<ZData>(found[kind].get())); };
  if (found[kPNG]) clipboard->setPNG(data(kPNG).get());
  if (found[kJPEG]) clipboard->setJPEG(data(kJPEG).get());
  if (found[kGIF]) clipboard->setGIF(data(kGIF).get());
  if (found[kTIFF]) clipboard->setTIFF(data(kTIFF).get());
  if (found[kRTF]) clipboard->setRTFData(data(kRTF).get());
  if (found[kText]) clipboard->setText(zCastBorrowed<ZString>(found[kText].get()));
  for (const ZSmartPtr<ZObject>& value : found) {
    if (value) return true;
  }
  return false;
}

bool CYViewerClipboard::pasteboardToClipboardPromises(CYClipboard* clipboard) {
  const ZSmartPtr<ZArray> types = UIPasteboard::generalPasteboard()->pasteboardTypes();
  for (uint64_t i = 0; i < types->count(); ++i) {
    const ZSmartPtr<ZString> type = types->objectAtIndexAs<ZString>(i);
    const std::optional<Kind> kind = kindOfType(type.get());
    if (!kind) continue;
    if (*kind == kText) {
      clipboard->setText(nullptr);
    } else {
      clipboard->setItem(type.get(), nullptr);
    }
  }
  return !clipboard->isEmpty();
}

void CYViewerClipboard::clipboardToPasteboard(CYClipboard* clipboard) {
  std::vector<UIPasteboard::Entry> item;
  const auto add = [&](const char* type, ZSmartPtr<ZObject> value) {
    if (value) item.emplace_back(zString(type), std::move(value));
  };
  add(kCYClipboardTypePNG, clipboard->png());
  add(kCYClipboardTypeJPEG, clipboard->jpeg());
  add(kCYClipboardTypeGIF, clipboard->gif());
  add(kCYClipboardTypeTIFF, clipboard->tiff());
  add(kCYClipboardTypeRTF, clipboard->rtf());
  add(UIPasteboard::kTypeUTF8PlainText, clipboard->text());
  add(kCYClipboardTypeBMP, clipboard->bmp());
  if (item.empty()) return;
  UIPasteboard* board = UIPasteboard::generalPasteboard();
  board->setItem(item);
  // What came from the remote side is not sent back by the next tick.
  m_lastPasteboardChangeCount = board->changeCount();
}

ZSmartPtr<CYClipboard> CYViewerClipboard::filterSensiblePasteboardType(CYClipboard* promised) {
  const ZSmartPtr<CYClipboard> wanted = m_cbOps ? m_cbOps->remoteClipboard() : nullptr;
  if (!wanted) return nullptr;
  if (promised->hasText()) wanted->setText(nullptr);
  if (promised->hasPNG()) wanted->setPNG(nullptr);
  if (promised->hasGIF()) wanted->setGIF(nullptr);
  if (promised->hasRTF()) wanted->setRTFData(nullptr);
  if (promised->hasTIFF()) wanted->setTIFF(nullptr);
  if (promised->hasDIBV5()) wanted->setDIBV5(nullptr);
  if (promised->hasDIB()) wanted->setDIB(nullptr);
  return wanted->isEmpty() ? nullptr : wanted;
}

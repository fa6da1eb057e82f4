#pragma once
// Clipboard sharing of a remote connection. The session screen gets an empty
// clipboard from the connection, fills it from the device pasteboard and hands
// it back (automatically, or because the user sends it); the connection keeps
// it as its one pending clipboard and sends it from its session thread. The
// other way, the connection builds clipboards from what the server sent and
// reports them through the event lists.

#include <cstdint>

#include "app/connection/CYEventList.h"
#include "foundation/ZObject.h"
#include "foundation/ZResult.h"

class CYClipboard;

class MCYClipboardOperations : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYClipboardOperations";
  using InterfaceParent = MObject;

  using ClipboardEvent = CYEventList<MCYClipboardOperations*, CYClipboard*>;
  using ResultEvent = CYEventList<MCYClipboardOperations*, ZResultValue>;
  using PlainEvent = CYEventList<MCYClipboardOperations*>;
  using ReceivedEvent = CYEventList<MCYClipboardOperations*, CYClipboard*, ZResultValue>;

  // A new empty clipboard of the connection's kind; null when clipboard
  // exchange is not allowed.
  virtual ZSmartPtr<CYClipboard> remoteClipboard() = 0;
  // Hands a clipboard over for automatic sending. 0.
  virtual int32_t syncClipboard(CYClipboard* clipboard) = 0;
  // Hands a clipboard over because the user sends it. 0.
  virtual int32_t setClipboard(CYClipboard* clipboard) = 0;
  // Asks the server for its clipboard; the clipboard, when given, names the
  // wanted types. The write's result.
  virtual int32_t requestRemoteClipboard(CYClipboard* clipboard) = 0;

  // The server wants the local clipboard (the clipboard, when given, lists
  // the wanted type).
  ClipboardEvent& requestClipboard() { return m_requestClipboard; }
  // A clipboard that held data was sent, with the result.
  ResultEvent& didSendClipboard() { return m_didSendClipboard; }
  // The server announced types without data.
  ClipboardEvent& didReceiveClipboardPromises() { return m_didReceiveClipboardPromises; }
  // Clipboard data is about to be read.
  PlainEvent& willReceiveClipboard() { return m_willReceiveClipboard; }
  // Clipboard data arrived.
  ReceivedEvent& didReceiveClipboard() { return m_didReceiveClipboard; }

 protected:
  MCYClipboardOperations() = default;
  void removeClipboardListeners() {
    m_requestClipboard.removeAllListeners();
    m_didSendClipboard.removeAllListeners();
    m_didReceiveClipboardPromises.removeAllListeners();
    m_willReceiveClipboard.removeAllListeners();
    m_didReceiveClipboard.removeAllListeners();
  }

 private:
  ClipboardEvent m_requestClipboard;
  ResultEvent m_didSendClipboard;
  ClipboardEvent m_didReceiveClipboardPromises;
  PlainEvent m_willReceiveClipboard;
  ReceivedEvent m_didReceiveClipboard;
};

#pragma once
// The model of the cloud account's chat: its chat sessions in display order,
// bound to the cloud computer list that sends and receives for it
// (MCYChatDelegate). Registered under "CYChat", a fresh instance each time.
//
// A chat session has an identifier and entries whose first entry, a
// dictionary, carries "lastseen" (a date). Sessions are kept by identifier
// and in the order of compareSessions. Chat events of the delegate (pushed
// messages, unread counters, replies to sent messages) and its connection
// changes reach the model's listeners in the order the delegate told them;
// what a message means is the screen's business, so the model changes no
// session on its own.
//
// The model listens to the delegate's connection-state and chat lists when
// the delegate is the cloud computer list, and leaves both when it gets
// another delegate or goes. Main thread only.

#include <cstdint>

#include "app/discovery/MCYChatDelegate.h"
#include "app/serverlist/MCYChat.h"
#include "foundation/ZArray.h"
#include "foundation/ZCallback.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class CYNetScannerInet;

// One chat session: its identifier and its entries.
class CYChatSession final : public ZObject {
 public:
  static constexpr char kClassName[] = "CYChatSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYChatSession, ZObject>(this, name); }

  // A null array gives no entries.
  CYChatSession(const ZString* identifier, const ZArray* entries);

  ZSmartPtr<ZString> identifier() const { return m_identifier; }
  ZSmartPtr<ZArray> entries() const { return m_entries; }
  // "lastseen" of the first entry; null when there are no entries, the first
  // is no dictionary or has no such key.
  ZSmartPtr<ZObject> lastSeen() const;

 private:
  const ZSmartPtr<ZString> m_identifier;
  const ZSmartPtr<ZArray> m_entries;
};

class CYChat final : public ZObject, public MCYChat {
 public:
  static constexpr char kClassName[] = "CYChat";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYChat, ZObject, MCYChat>(this, name); }

  // No delegate, no sessions. Public for the class registry.
  CYChat();

  // --- MCYChat
  ZSmartPtr<MCYChatDelegate> delegate() override { return m_delegate; }
  ZSmartPtr<ZObject> current() override { return m_current; }
  int32_t sendMessage(ZDictionary* message) override;

  // Replaces the delegate (null for none), moving the model's listening.
  void setDelegate(MCYChatDelegate* delegate);

  // Negative when a comes first: first the "lastseen" values (none before
  // one; of two, a value that is no date before a date, two dates oldest
  // first), then the identifiers character by character, a shorter one
  // first on a common start.
  static int32_t compareSessions(const CYChatSession* a, const CYChatSession* b);

  // Adds the session, or replaces the one of its identifier, at its place
  // in the order; null or one without an identifier is ignored.
  void updateSession(CYChatSession* session);
  // Removes the session of the identifier, if any.
  void removeSession(const ZString* identifier);
  ZSmartPtr<CYChatSession> sessionWithID(const ZString* identifier) const;
  // The sessions in display order (a copy).
  ZSmartPtr<ZArray> sessions() const;

  // A chat event of the delegate, as it came.
  ZCallback<CYChat*, ZDictionary*> m_chatReceived;
  // The delegate's connection or login changed.
  ZCallback<CYChat*> m_connectionChanged;
  // A session was added, replaced or removed.
  ZCallback<CYChat*> m_sessionsChanged;

 private:
  ~CYChat() override;

  void unbind();
  // Where the session goes in m_sessions: after every session that sorts
  // before or with it.
  uint64_t insertionIndex(const CYChatSession* session) const;
  uint64_t indexOfSessionWithID(const ZString* identifier) const;

  ZSmartPtr<MCYChatDelegate> m_delegate;
  // The cloud computer list the delegate is, whose lists the model is on.
  ZSmartPtr<CYNetScannerInet> m_boundList;
  ZSmartPtr<ZObject> m_current;
  ZSmartPtr<ZMutableDictionary> m_sessionsByID;
  ZSmartPtr<ZMutableArray> m_sessions;
};

#pragma once
// What the cloud account's chat model offers through the cast by name:
// the cloud computer list it sends through, the session a screen works in,
// and sending one message.
//
// Main thread only.

#include <cstdint>

#include "app/discovery/MCYChatDelegate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"

class MCYChat : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYChat";
  using InterfaceParent = MObject;

  // Retained; null before one is set.
  virtual ZSmartPtr<MCYChatDelegate> delegate() = 0;
  // The object a chat screen works on; null, since nothing here opens one.
  virtual ZSmartPtr<ZObject> current() = 0;
  // Sends the message's entries as a "chat" request through the delegate:
  // 0 when queued, -1 without a delegate or for a null message.
  virtual int32_t sendMessage(ZDictionary* message) = 0;

 protected:
  MCYChat() = default;
};

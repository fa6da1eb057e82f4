#pragma once
// What a chat model asks of the cloud computer list it sends through: the
// account session's connection and login state, and sending one chat
// request. A model that holds the interface also listens to the list's
// connection-state and chat events, and leaves both lists before it goes.
//
// Main thread only.

#include <cstdint>

#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"

class MCYChatDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYChatDelegate";
  using InterfaceParent = MObject;

  virtual bool isConnected() = 0;
  virtual bool isLoggedIn() = 0;
  // 0 when the request was queued, -1 for a null dictionary.
  virtual int32_t sendChat(ZDictionary* message) = 0;

 protected:
  MCYChatDelegate() = default;
};

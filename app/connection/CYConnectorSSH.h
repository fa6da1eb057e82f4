#pragma once
// Carries a remote session through an SSH tunnel: over a socket already
// connected to the SSH server it opens and authenticates a session, then a
// channel to the computer, whose two ends become the session's streams.
// Created through the class registry by this name; the SSH connector
// implements it.

#include <cstdint>

#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "network/ZSocket.h"

class CYConnectorSSH : public ZObject {
 public:
  static constexpr char kClassName[] = "CYConnectorSSH";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYConnectorSSH, ZObject>(this, name); }

  // Blocks until the session is authenticated or failed; quiet: a repeat
  // after a lost link, announced to nobody.
  virtual int32_t openSession(RFBServerSettings* settings, SSHServerSettings* server, ZSocket* socket,
                              bool useRecord, bool quiet) = 0;
  // The two ends of a channel to the computer's address and port.
  virtual int32_t openChannelStreams(ZSmartPtr<ZInputStream>* input, ZSmartPtr<ZOutputStream>* output) = 0;
  // No more prompts reach the screens.
  virtual void removeAllListeners() = 0;
  // Ends every wait, a prompt waiting for its answer included.
  virtual void stop() = 0;

 protected:
  CYConnectorSSH() = default;
  ~CYConnectorSSH() override = default;
};

#pragma once
// A connection that scripts nothing: every operation of the contract does
// nothing and answers success, over the registry's renderer and a VNC
// record of its own. Tests derive from it to record what they look at.

#include "app/connection/CYRemoteConnection.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"

class StubRemoteConnection : public CYRemoteConnection {
 public:
  static constexpr char kClassName[] = "StubRemoteConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<StubRemoteConnection, CYRemoteConnection>(this, name); }

  StubRemoteConnection() {
    m_record = RFBServerSettings::createWithType(zString(RFBServerSettings::kConnectionTypeVNC).get(),
                                                 zString("computer").get(), zString("127.0.0.1").get(), nullptr);
    setRenderer(ZClassFactory::shared()->createInstanceOf<MCYPRenderer>().get());
  }

  RFBServerSettings* record() const { return m_record.get(); }

  int32_t sendKeyEvent(uint32_t, bool, int32_t, int32_t) override { return 0; }
  bool isStopped() override { return false; }
  bool canHandleSettings(RFBServerSettings*) override { return false; }
  void stop() override {}
  void start() override {}
  void continueSession() override {}
  void pause() override {}
  int32_t resume() override { return 0; }
  int32_t applySettings(RFBServerSettings*) override { return 0; }
  ZSmartPtr<RFBServerSettings> currentSettings() override { return m_record; }
  int32_t sendPointerEvent(uint32_t, int64_t, int64_t, bool) override { return 0; }
  int32_t sendScroll(int64_t, int64_t, int32_t, float, float) override { return 0; }
  int32_t sendText(ZString*, ZString*) override { return 0; }
  int32_t typeKeysym(uint32_t, ZString*, bool, bool) override { return 0; }
  ZSmartPtr<ZString> errorMessage() override { return nullptr; }
  bool isObserving() override { return false; }
  bool supportsHorizontalScroll() override { return false; }
  bool supportsExtendedInput() override { return false; }

 private:
  ZSmartPtr<RFBServerSettings> m_record;
};

#pragma once
// A cloud account session that does nothing and knows nothing: the base of
// the tests' fake sessions, which override only what they script or record.

#include "app/serverlist/MCYGSSession.h"

class NullGSSession : public MCYGSSession {
 public:
  ZSmartPtr<ZURL> messageBaseURL() override { return nullptr; }
  ZSmartPtr<ZString> userAgent() override { return nullptr; }
  int32_t state() override { return 0; }
  double confirmedTime() override { return 0; }
  void setConfirmedTime(double) override {}
  bool renewSessionIfStale() override { return false; }
  void setUpdateRequired() override {}
  void handleNetworkError(int32_t) override {}
  int32_t setServer(const ZURL*, const ZString*, const ZString*, const ZString*, int32_t, const ZDictionary*) override {
    return 0;
  }
  void setLoginCredentials(const ZString*, const ZString*) override {}
  void loginWithTokens(const ZString*, const ZString*) override {}
  void start() override {}
  void stop() override {}
  int32_t loginState() override { return 0; }
  ZSmartPtr<ZString> accessToken() override { return nullptr; }
  ZSmartPtr<ZString> refreshToken() override { return nullptr; }
  ZSmartPtr<ZString> userEmail() override { return nullptr; }
  ZSmartPtr<ZString> passwordMD5() override { return nullptr; }
};

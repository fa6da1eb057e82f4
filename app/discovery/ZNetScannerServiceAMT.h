#pragma once
// An Intel AMT service: the probe asks the web-service address "/wsman" and
// counts the service as found when the answer is a 401 from a server whose
// "Server" field names Intel, whose version is the field's last word.

#include "app/discovery/ZNetScannerService.h"
#include "foundation/ZData.h"
#include "http/ZHTTPMessage.h"

class ZNetScannerServiceAMT final : public ZNetScannerService {
 public:
  static constexpr char kClassName[] = "ZNetScannerServiceAMT";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerServiceAMT, ZNetScannerService>(this, name); }

  // Sends the request, then reads the answer one byte a step, so that it
  // never reads past the answer it needs.
  bool process(double timeout, const ZClock* clock) override;

  // The version text the server named, or null.
  ZSmartPtr<ZString> version() const;

 private:
  friend class ZNetScannerService;
  ZNetScannerServiceAMT(int64_t port, bool valid) : ZNetScannerService(kTypeAMT, port, valid) {}
  ~ZNetScannerServiceAMT() override;

  bool buildRequest();
  // The send step: whether bytes went out or the probe ended.
  bool sendRequest(double now, double timeout);
  // The read step, with the step's result so far.
  bool readResponse(double now, double timeout, bool moved);
  // The verdict on a complete head.
  void judge();

  // The request bytes not yet sent; the answer being parsed; the version.
  ZSmartPtr<ZMutableData> m_request;
  ZSmartPtr<ZHTTPMessage> m_response;
  ZSmartPtr<ZString> m_version;
};

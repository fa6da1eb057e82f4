#pragma once
// Sends a diagnostic report to the log service as one multipart form POST:
// the user's e-mail address, the product name and version, the device
// identifier, a one-line hardware description and the report text (the
// logger's recent lines under a short header). The outcome reaches the
// m_onSent listeners later: 0 when the service accepted the upload, a negative
// result code otherwise. The sender logs nothing of what it sends.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZCallback.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPConnection.h"
#include "http/ZHTTPResults.h"

// The log service's upload address.
inline constexpr char kZLogSenderServiceURL[] = "https://logs.calyra.com/push-logs";

class ZLogSender : public ZObject {
 public:
  static constexpr char kClassName[] = "ZLogSender";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZLogSender, ZObject>(this, name); }

  // Results (http/ZHTTPResults.h): kZResultHTTPBadServerResponse when the
  // service answered with a status outside 2xx and did not take the report,
  // so the usual message shows; kZResultFail from send when no registered
  // connection fits the proxy settings.

  // A null service URL sends to kZLogSenderServiceURL.
  static ZSmartPtr<ZLogSender> create(const ZURL* serviceURL = nullptr);

  // Called once per send on the thread the connection reports on.
  ZCallback<int32_t> m_onSent;

  // Starts the upload; each of the arguments may be null, which leaves out
  // its form part. Answers 0, or kZResultFail (and then no listener is
  // called). A new send drops the previous upload without a report of it.
  int32_t send(const ZString* product, const ZString* productVersion, const ZString* email);

  // The report text: empty when there are no lines; otherwise "Product: ",
  // product, " ", version, "\n", then "E-mail: ", email, "\n\n" when an
  // address is given, then each line followed by "\n".
  static ZSmartPtr<ZString> reportText(const ZString* product, const ZString* productVersion, const ZString* email,
                                       const ZArray* lines);

  ZSmartPtr<ZHTTPConnection> connection() const { return m_connection; }

 protected:
  ~ZLogSender() override;

 private:
  explicit ZLogSender(const ZURL* serviceURL);

  void detach();
  void report(int32_t result);

  ZSmartPtr<ZHTTPConnection> m_connection;
  ZSmartPtr<ZURL> m_serviceURL;
  int32_t m_status = 0;
};

#pragma once
// Turns one request into one completion call carrying the result code, the
// last response head and the whole body. Follows every redirect. Releasing
// the last reference cancels the exchange; no completion follows a cancel.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "http/ZHTTPConnection.h"

class ZHTTPURLLoader : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPURLLoader";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPURLLoader, ZObject>(this, name); }

  // Result code 0 with the response and the body on a finish; the error's
  // code, the response received so far (or null) and a null body on an error.
  // An HTTP error status is a finish.
  ZCallback<ZHTTPURLLoader*, int32_t, ZHTTPResponse*, ZData*> m_completionListeners;

  static ZSmartPtr<ZHTTPURLLoader> create(ZHTTPRequest* request);

  // When no registered connection fits the proxy settings, the completion
  // comes from the main loop with kZResultFail.
  void start(double timeoutSeconds);
  void cancel();

  ZSmartPtr<ZHTTPConnection> connection() const { return m_connection; }

 protected:
  ~ZHTTPURLLoader() override;

 private:
  explicit ZHTTPURLLoader(ZHTTPRequest* request);

  void detach();
  void complete(int32_t result, ZHTTPResponse* response, ZData* body);
  void completeWithoutConnection();

  ZSmartPtr<ZHTTPConnection> m_connection;
  ZSmartPtr<ZMutableData> m_body = ZMutableData::create();
  ZSmartPtr<ZHTTPRequest> m_request;
  ZSmartPtr<ZHTTPResponse> m_response;
  bool m_cancelled = false;
};

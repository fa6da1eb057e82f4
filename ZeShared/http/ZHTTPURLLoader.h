#pragma once
// Turns one request into one completion call carrying the result code, the
// last response head and the whole body. Follows every redirect. Releasing
// the last reference cancels the exchange; no completion follows a cancel.
//
// The body is kept in memory, so it is bounded: a body that grows, after
// decoding, past the maximum body length ends the exchange with
// kZResultHTTPBodyTooLarge. A caller that wants more listens to a
// ZHTTPConnection itself and passes the pieces on.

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

  // Ample for a JSON or property-list reply.
  static constexpr uint64_t kDefaultMaximumBodyLength = 16 * 1024 * 1024;

  static ZSmartPtr<ZHTTPURLLoader> create(ZHTTPRequest* request);

  // Set before start; at least 1.
  void setMaximumBodyLength(uint64_t length);
  uint64_t maximumBodyLength() const { return m_maximumBodyLength; }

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
  void takeData(ZData* data);

  ZSmartPtr<ZHTTPConnection> m_connection;
  ZSmartPtr<ZMutableData> m_body = ZMutableData::create();
  ZSmartPtr<ZHTTPRequest> m_request;
  ZSmartPtr<ZHTTPResponse> m_response;
  uint64_t m_maximumBodyLength = kDefaultMaximumBodyLength;
  bool m_cancelled = false;
};

#pragma once
// One call of the remote storage API: an HTTP POST whose arguments travel as
// JSON, in the body or in an argument header, and whose result comes back as
// JSON (or a property list) in the body or in a result header. Dropbox and
// the cloud service share the methods and differ only in header names; the
// message picks the dialect from the URL's host.
//
// Created, started and answered on the main thread; each message delivers
// exactly one completion: (message, result or null, status, error).

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZSmartPtr.h"

class ZError;
class ZHTTPConnection;
class ZHTTPResponse;
class ZString;
class ZURL;

class ZHTTPJSONMessage : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPJSONMessage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPJSONMessage, ZObject>(this, name); }

  // Request styles.
  static constexpr int32_t kStyleUpload = 0;    // arguments in the header, result in the body
  static constexpr int32_t kStyleDownload = 1;  // arguments in the header, result in a header, body is content
  static constexpr int32_t kStyleCall = 2;      // arguments and result as JSON bodies

  // Completion statuses besides the cloud service's own "status" numbers.
  static constexpr int32_t kStatusSuccess = 0;
  static constexpr int32_t kStatusRequestFailed = -600;
  static constexpr int32_t kStatusBadRequest = -603;
  static constexpr int32_t kStatusAuthenticationFailed = -604;

  static constexpr double kDefaultTimeout = 60.0;

  // arguments: a dictionary (or other JSON value); token: the bearer token,
  // or null for none.
  static ZSmartPtr<ZHTTPJSONMessage> create(const ZString* url, ZObject* arguments, const ZString* token,
                                            int32_t style);
  ~ZHTTPJSONMessage() override;

  // True when the host does not name Dropbox: the cloud service's headers.
  bool isCloudService() const;
  void setTimeout(double seconds);
  void setUploadData(ZData* data);
  void setUserTag(int32_t tag);
  int32_t userTag() const;
  // Every body byte received so far.
  ZSmartPtr<ZData> responseData() const;

  void start();
  // No completion follows.
  void cancel();

  ZCallback<ZHTTPJSONMessage*, ZObject*, int32_t, int32_t> m_completionListeners;

 private:
  ZHTTPJSONMessage(const ZString* url, ZObject* arguments, const ZString* token, int32_t style);
};

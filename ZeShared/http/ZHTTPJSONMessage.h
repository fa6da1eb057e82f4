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
#include "foundation/ZString.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPURLLoader.h"

class ZHTTPRequest;
class ZHTTPResponse;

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
  // They share that number space, not the result codes': a completion's
  // result code comes apart from its status, as the error. The errors are
  // kZResultFail when no request can be made (the URL does not parse, the
  // arguments have no JSON text) or the reply does not read, else the
  // connection's code.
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
  // The call's arguments as given at creation.
  ZObject* arguments() const { return m_arguments.get(); }
  // Every body byte received so far.
  ZSmartPtr<ZData> responseData() const;

  void start();
  // No completion follows.
  void cancel();

  ZCallback<ZHTTPJSONMessage*, ZObject*, int32_t, int32_t> m_completionListeners;

  // The request start sends; null when the URL did not parse or the
  // arguments have no JSON text.
  ZSmartPtr<ZHTTPRequest> createRequest() const;

  // What a completion carries.
  struct Reply {
    ZSmartPtr<ZObject> result;
    int32_t status = kStatusSuccess;
    int32_t error = 0;
  };
  // Reads a finished reply: the result from the result header (download
  // style) or from the body by its media type, the status from the cloud
  // service's "status" number or from the HTTP status. Needs no connection.
  static Reply readReply(bool cloudService, int32_t style, const ZHTTPResponse* response, const ZData* body);
  // The status of an HTTP status code: 0 for 200, -603 for 400, -604 for 401,
  // -600 for anything else.
  static int32_t statusForHTTPStatus(int32_t httpStatus);

 private:
  ZHTTPJSONMessage(const ZString* url, ZObject* arguments, const ZString* token, int32_t style);

  void detach();
  void finish(ZHTTPResponse* response);
  void fail(int32_t httpStatus, int32_t error);
  void complete(ZObject* result, int32_t status, int32_t error);

  bool m_cloudService = true;
  double m_timeout = kDefaultTimeout;
  ZSmartPtr<ZURL> m_url;
  // Carries the exchange over a connection of ZHTTPConnection::create.
  ZSmartPtr<ZHTTPURLLoader> m_loader;
  ZSmartPtr<ZData> m_received = ZMutableData::create();
  ZSmartPtr<ZObject> m_arguments;
  ZSmartPtr<ZString> m_token;
  int32_t m_style = kStyleCall;
  ZSmartPtr<ZData> m_uploadData;
  int32_t m_userTag = 0;
  bool m_started = false;
  // Set by the completion and by cancel: nothing more is reported.
  bool m_done = false;
};

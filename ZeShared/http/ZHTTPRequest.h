#pragma once
// HTTP/1.1 request records: ZHTTPRequest is an immutable request (URL,
// method, version, header, body, multipart form parts) that serialises
// itself byte for byte;
// ZMutableHTTPRequest is the one callers fill in.
//
// A request that makes its own header gives it a "Host" field: the URL's
// host, an IPv6 literal in brackets, then ":" and the port whenever the URL
// has one (a URL parsed from text always has one for the well-known schemes).
// Descriptions never show the values of credential or cookie fields.
//
// A record is built on one thread and only read once handed to a connection.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPHeader.h"
#include "http/ZMIMENode.h"

class ZHTTPMessage;

class ZHTTPRequest : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPRequest";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPRequest, ZObject>(this, name); }

  // Method "GET" when null, version "HTTP/1.1", a header holding "Host", no body.
  static ZSmartPtr<ZHTTPRequest> create(const ZURL* url, const ZString* method = nullptr);
  // From parts: a given header is copied as it is (no "Host" added); without
  // one the request makes a header holding "Host". URL, method, version and
  // body are shared; a form-part list is copied.
  static ZSmartPtr<ZHTTPRequest> createWithParts(const ZURL* url, const ZString* method, const ZString* version,
                                                 const ZHTTPHeader* header, const ZData* body,
                                                 const ZArray* formParts = nullptr);
  // From a parsed request message: the URL comes from an absolute target, or
  // from "http://", the "Host" field and the target; null for a response, for
  // no "Host" with a relative target, or for a target that is not a URL.
  static ZSmartPtr<ZHTTPRequest> createWithMessage(const ZHTTPMessage* message);

  ZSmartPtr<ZURL> url() const { return m_url; }
  ZSmartPtr<ZString> method() const { return m_method; }
  ZSmartPtr<ZString> version() const { return m_version; }
  ZSmartPtr<ZHTTPHeader> header() const { return m_header; }
  ZSmartPtr<ZData> body() const { return m_body; }
  // ZMIMENode parts, or null when the request has no form-part list.
  ZSmartPtr<ZArray> formParts() const { return m_formParts; }

  // The "Host" value for a URL: host (an IPv6 literal bracketed) and
  // ":" port when the URL has a port.
  static ZSmartPtr<ZMutableString> hostValue(const ZURL* url);

  // The request as it goes on the wire. The target is the authority (host
  // ":" port) for CONNECT in any letter case; otherwise the absolute URL
  // without user information when absoluteTarget is set, else the origin
  // form (path or "/", query); never the fragment. A body gets a "Content-Length". A
  // form-part list, even an empty one, replaces the body with a multipart
  // body under a fresh boundary named in "Content-Type". The request's own
  // header is never changed.
  ZSmartPtr<ZMutableData> serialize(bool absoluteTarget) const;

  // The serialised head (origin form) as text with credential and cookie
  // values hidden, then "<body: N bytes>" in place of a body, whose bytes
  // are never shown; "ZHTTPRequest" when the head is not ASCII.
  ZSmartPtr<ZString> description() const override;
  ZSmartPtr<ZObject> copy() const override;
  // A ZMutableHTTPRequest, whose "Host" is set again from the URL.
  ZSmartPtr<ZObject> mutableCopy() const override;

 protected:
  ZHTTPRequest(const ZURL* url, const ZString* method, const ZString* version, const ZHTTPHeader* header,
               const ZData* body, const ZArray* formParts, bool alwaysSetHost);

  ZSmartPtr<ZHTTPMessage> message(bool absoluteTarget) const;
  ZSmartPtr<ZString> requestTarget(bool absoluteTarget) const;

  ZSmartPtr<ZURL> m_url;
  ZSmartPtr<ZString> m_method;
  ZSmartPtr<ZString> m_version;
  ZSmartPtr<ZHTTPHeader> m_header;
  ZSmartPtr<ZData> m_body;
  ZSmartPtr<ZMutableArray> m_formParts;
};

class ZMutableHTTPRequest : public ZHTTPRequest {
 public:
  static constexpr char kClassName[] = "ZMutableHTTPRequest";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutableHTTPRequest, ZHTTPRequest>(this, name); }

  // Method "GET", version "HTTP/1.1", a header holding "Host", no body.
  static ZSmartPtr<ZMutableHTTPRequest> create(const ZURL* url);
  // From parts; "Host" is set from the URL, replacing one in a given header.
  static ZSmartPtr<ZMutableHTTPRequest> createWithParts(const ZURL* url, const ZString* method, const ZString* version,
                                                        const ZHTTPHeader* header, const ZData* body,
                                                        const ZArray* formParts = nullptr);

  // "Host" is not changed.
  void setURL(const ZURL* url) { m_url.reset(const_cast<ZURL*>(url)); }
  void setMethod(const ZString* method) { m_method.reset(const_cast<ZString*>(method)); }
  // With a "Content-Type" of "multipart/form-data; boundary=..." a body that
  // parses also replaces the form parts; one that does not leaves them.
  void setBody(const ZData* body);
  // Appends the part, creating the form-part list on first use.
  void addFormPart(ZMIMENode* part);

 private:
  using ZHTTPRequest::ZHTTPRequest;
};

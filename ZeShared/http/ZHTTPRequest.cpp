#include "http/ZHTTPRequest.h"

#include <algorithm>
#include <string_view>

#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPMessage.h"

namespace {

bool isCONNECT(const ZString* method) {
  return method && method->compareWithOptions(zString("CONNECT").get(), kZStringCaseInsensitive) == 0;
}

}  // namespace

ZHTTPRequest::ZHTTPRequest(const ZURL* url, const ZString* method, const ZString* version, const ZHTTPHeader* header,
                           const ZData* body, const ZArray* formParts, bool alwaysSetHost)
    : m_url(const_cast<ZURL*>(url)),
      m_method(const_cast<ZString*>(method)),
      m_version(const_cast<ZString*>(version)),
      m_body(const_cast<ZData*>(body)),
      m_formParts(formParts ? ZMutableArray::createWithArray(formParts) : nullptr) {
  m_header = header ? zMutableCopyAs<ZHTTPHeader>(header) : ZHTTPHeader::create();
  if ((alwaysSetHost || !header) && url) m_header->setField(zString("Host").get(), hostValue(url).get());
}

ZSmartPtr<ZHTTPRequest> ZHTTPRequest::create(const ZURL* url, const ZString* method) {
  return createWithParts(url, method ? method : zString("GET").get(), zString("HTTP/1.1").get(), nullptr, nullptr);
}

ZSmartPtr<ZHTTPRequest> ZHTTPRequest::createWithParts(const ZURL* url, const ZString* method, const ZString* version,
                                                      const ZHTTPHeader* header, const ZData* body,
                                                      const ZArray* formParts) {
  return ZSmartPtr<ZHTTPRequest>(new ZHTTPRequest(url, method, version, header, body, formParts, false));
}

ZSmartPtr<ZHTTPRequest> ZHTTPRequest::createWithMessage(const ZHTTPMessage* message) {
  if (!message || !message->isRequest()) return nullptr;
  ZSmartPtr<ZString> target = message->requestTarget();
  if (!target) return nullptr;
  ZSmartPtr<ZURL> url;
  if (target->hasPrefix(zString("http://").get()) || target->hasPrefix(zString("https://").get())) {
    url = ZURL::createWithString(target.get());
  } else {
    ZSmartPtr<ZString> host = message->header()->valueForField("Host");
    if (!host) return nullptr;
    ZSmartPtr<ZMutableString> joined = ZMutableString::createWithString(zString("http://").get());
    joined->appendString(host.get());
    joined->appendString(target.get());
    url = ZURL::createWithString(joined.get());
  }
  if (!url) return nullptr;
  return createWithParts(url.get(), message->method().get(), message->version().get(), message->header().get(),
                         message->body().get());
}

ZSmartPtr<ZMutableString> ZHTTPRequest::hostValue(const ZURL* url) {
  ZSmartPtr<ZMutableString> value = ZMutableString::create();
  ZSmartPtr<ZString> host = url->host();
  if (host) {
    // An IPv6 literal from URL text keeps its brackets; one from parts has none.
    const bool bareIPv6 = host->length() > 0 && host->characterAtIndex(0) != u'[' &&
                          host->indexOfString(zString(":").get()) < host->length();
    if (bareIPv6) value->appendCharacter(u'[');
    value->appendString(host.get());
    if (bareIPv6) value->appendCharacter(u']');
  }
  if (ZSmartPtr<ZNumber> port = url->port()) {
    value->appendCharacter(u':');
    value->appendInt64(port->longLongValue());
  }
  return value;
}

ZSmartPtr<ZString> ZHTTPRequest::requestTarget(bool absoluteTarget) const {
  if (!m_url) return zString("/");
  if (isCONNECT(m_method.get())) return hostValue(m_url.get());
  return m_url->requestTarget(absoluteTarget);
}

ZSmartPtr<ZHTTPMessage> ZHTTPRequest::message(bool absoluteTarget) const {
  // A request made from parts without method or version goes out with the
  // defaults of create, never with an incomplete request line.
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createOutgoingRequest(
      m_method ? m_method.get() : zString("GET").get(), requestTarget(absoluteTarget).get(),
      m_version ? m_version.get() : zString("HTTP/1.1").get());
  message->setHeader(m_header.get());
  if (m_body) {
    message->setBody(m_body.get());
    message->header()->setContentLength(static_cast<int64_t>(m_body->length()));
  }
  if (m_formParts) {
    ZSmartPtr<ZString> boundary;
    ZSmartPtr<ZMutableData> multipart = ZMIMENode::serializeMultipart(m_formParts.get(), &boundary);
    ZSmartPtr<ZMutableString> contentType =
        ZMutableString::createWithString(zString("multipart/form-data; boundary=").get());
    contentType->appendString(boundary.get());
    message->setBody(multipart.get());
    message->header()->setField(zString("Content-Type").get(), contentType.get());
    message->header()->setContentLength(static_cast<int64_t>(multipart->length()));
  }
  return message;
}

ZSmartPtr<ZMutableData> ZHTTPRequest::serialize(bool absoluteTarget) const {
  return message(absoluteTarget)->serialize();
}

ZSmartPtr<ZString> ZHTTPRequest::description() const {
  ZSmartPtr<ZHTTPMessage> wire = message(false);
  ZSmartPtr<ZMutableString> shown = wire->headString(true);
  ZSmartPtr<ZString> headText =
      shown ? ZString::createWithData(shown->dataUsingEncoding(kZStringEncodingUTF8).get(), kZStringEncodingASCII)
            : nullptr;
  if (!headText) return zString(kClassName);
  // A body is often a form with a password in it, and descriptions go to
  // logs: only its length is shown.
  if (ZSmartPtr<ZMutableData> body = wire->body())
    shown->appendString(
        ZString::createWithCFormat("<body: %llu bytes>", static_cast<unsigned long long>(body->length())).get());
  return shown;
}

ZSmartPtr<ZObject> ZHTTPRequest::copy() const {
  return ZSmartPtr<ZHTTPRequest>(new ZHTTPRequest(m_url.get(), m_method.get(), m_version.get(), m_header.get(),
                                                  m_body.get(), m_formParts.get(), false));
}

ZSmartPtr<ZObject> ZHTTPRequest::mutableCopy() const {
  return ZMutableHTTPRequest::createWithParts(m_url.get(), m_method.get(), m_version.get(), m_header.get(),
                                              m_body.get(), m_formParts.get());
}

ZSmartPtr<ZMutableHTTPRequest> ZMutableHTTPRequest::create(const ZURL* url) {
  return createWithParts(url, zString("GET").get(), zString("HTTP/1.1").get(), nullptr, nullptr);
}

ZSmartPtr<ZMutableHTTPRequest> ZMutableHTTPRequest::createWithParts(const ZURL* url, const ZString* method,
                                                                    const ZString* version, const ZHTTPHeader* header,
                                                                    const ZData* body, const ZArray* formParts) {
  return ZSmartPtr<ZMutableHTTPRequest>(new ZMutableHTTPRequest(url, method, version, header, body, formParts, true));
}

void ZMutableHTTPRequest::setBody(const ZData* body) {
  m_body.reset(const_cast<ZData*>(body));
  if (!body) return;
  ZSmartPtr<ZString> contentType = m_header->valueForField("Content-Type");
  if (!contentType) return;
  const std::string_view value = contentType->utf8String();
  const size_t semicolon = value.find(';');
  if (semicolon == std::string_view::npos || value.substr(0, semicolon) != "multipart/form-data") return;
  constexpr std::string_view kBlanks = " \t\r\n";
  std::string_view parameter = value.substr(semicolon + 1);
  parameter.remove_prefix(std::min(parameter.find_first_not_of(kBlanks), parameter.size()));
  parameter = parameter.substr(0, parameter.find_last_not_of(kBlanks) + 1);
  // Quotes around the boundary stay part of it, as senders of this form write none.
  constexpr std::string_view kKey = "boundary=";
  if (!parameter.starts_with("boundary") || parameter.size() <= kKey.size()) return;
  ZSmartPtr<ZString> boundary =
      ZString::createWithBytes(parameter.data() + kKey.size(), parameter.size() - kKey.size(), kZStringEncodingUTF8);
  if (ZSmartPtr<ZMutableArray> parts = ZMIMENode::parseMultipart(body, boundary.get())) m_formParts = parts;
}

void ZMutableHTTPRequest::addFormPart(ZMIMENode* part) {
  if (!m_formParts) m_formParts = ZMutableArray::create();
  m_formParts->addObject(part);
}

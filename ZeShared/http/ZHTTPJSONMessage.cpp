#include "http/ZHTTPJSONMessage.h"

#include <strings.h>

#include <string>

#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResponse.h"
#include "http/ZHTTPResults.h"
#include "http/ZJSON.h"

namespace {

// The media type of a "Content-Type" value: without its parameters and
// surrounding blanks, in lower case (media types ignore case).
std::string mediaType(const ZString* contentType) {
  std::string type = contentType->utf8String() ? contentType->utf8String() : "";
  type = type.substr(0, type.find(';'));
  const size_t first = type.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  type = type.substr(first, type.find_last_not_of(" \t") - first + 1);
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return type;
}

int32_t parseJSON(const ZString* text, ZSmartPtr<ZObject>* result) {
  return ZJSON::parseWithStatus(text, result) == 0 ? 0 : kZResultFail;
}

}  // namespace

ZSmartPtr<ZHTTPJSONMessage> ZHTTPJSONMessage::create(const ZString* url, ZObject* arguments, const ZString* token,
                                                     int32_t style) {
  return ZSmartPtr<ZHTTPJSONMessage>(new ZHTTPJSONMessage(url, arguments, token, style));
}

ZHTTPJSONMessage::ZHTTPJSONMessage(const ZString* url, ZObject* arguments, const ZString* token, int32_t style)
    : m_url(url ? ZURL::createWithString(url) : nullptr),
      m_arguments(arguments),
      m_token(const_cast<ZString*>(token)),
      m_style(style) {
  const ZSmartPtr<ZString> host = m_url ? m_url->host() : nullptr;
  const ZSmartPtr<ZString> dropbox = zString("dropbox");
  m_cloudService = !host || !host->rangeOfString(dropbox.get(), 0).found();
}

ZHTTPJSONMessage::~ZHTTPJSONMessage() { cancel(); }

bool ZHTTPJSONMessage::isCloudService() const { return m_cloudService; }

void ZHTTPJSONMessage::setTimeout(double seconds) { m_timeout = seconds; }

void ZHTTPJSONMessage::setUploadData(ZData* data) { m_uploadData.reset(data); }

void ZHTTPJSONMessage::setUserTag(int32_t tag) { m_userTag = tag; }

int32_t ZHTTPJSONMessage::userTag() const { return m_userTag; }

ZSmartPtr<ZData> ZHTTPJSONMessage::responseData() const { return m_received; }

ZSmartPtr<ZHTTPRequest> ZHTTPJSONMessage::createRequest() const {
  if (!m_url) return nullptr;
  const ZSmartPtr<ZString> json = ZJSON::serialize(m_arguments.get());
  if (!json) return nullptr;
  ZSmartPtr<ZMutableHTTPRequest> request = ZMutableHTTPRequest::create(m_url.get());
  request->setMethod(zString("POST").get());
  const ZSmartPtr<ZHTTPHeader> header = request->header();
  if (m_token) {
    header->addField(zString("Authorization").get(), ZString::createWithCFormat("Bearer %@", m_token.get()).get());
  }
  if (m_style == kStyleCall) {
    header->setContentType(zString("application/json").get());
    request->setBody(json->dataUsingEncoding(kZStringEncodingUTF8).get());
    return request;
  }
  if (m_cloudService) {
    header->addField(zString("Arg-Type").get(), zString("application/json").get());
    header->addField(zString("Calyra-API-Arg").get(), json.get());
  } else {
    header->addField(zString("Dropbox-API-Arg").get(), json.get());
  }
  if (m_uploadData) {
    header->setContentType(zString("application/octet-stream").get());
    request->setBody(m_uploadData.get());
  }
  return request;
}

void ZHTTPJSONMessage::start() {
  if (m_started || m_done) return;
  m_started = true;
  ZSmartPtr<ZHTTPRequest> request = createRequest();
  if (!request) {
    // Reported from the main loop like every other completion, never from
    // inside start. The call does not hold the message, so releasing it
    // still cancels.
    ZRunLoop::perform(ZSelectorMethod<void()>::createPlatform(this, [this] { fail(0, kZResultFail); }).get(), nullptr);
    return;
  }
  m_loader = ZHTTPURLLoader::create(request.get());
  // The message owns the loader, so its entry holds the message without a
  // reference; dropping the loader removes it.
  m_loader->m_completionListeners.addSelector(
      this, [this](ZHTTPURLLoader*, int32_t result, ZHTTPResponse* response, ZData* body) {
        if (body) m_received.reset(body);
        if (result == 0 && body) return finish(response);
        fail(response ? response->statusCode() : 0, result != 0 ? result : kZResultFail);
      });
  // A time-out of 0 or less keeps the connection's default.
  m_loader->start(m_timeout);
}

void ZHTTPJSONMessage::cancel() {
  m_done = true;
  ZRunLoop::mainLoop()->cancelPerforms(this);
  detach();
}

void ZHTTPJSONMessage::detach() {
  if (!m_loader) return;
  ZSmartPtr<ZHTTPURLLoader> loader = std::move(m_loader);
  loader->cancel();
  loader->m_completionListeners.removeTarget(this);
}

int32_t ZHTTPJSONMessage::statusForHTTPStatus(int32_t httpStatus) {
  switch (httpStatus) {
    case 200: return kStatusSuccess;
    case 400: return kStatusBadRequest;
    case 401: return kStatusAuthenticationFailed;
    default: return kStatusRequestFailed;
  }
}

ZHTTPJSONMessage::Reply ZHTTPJSONMessage::readReply(bool cloudService, int32_t style, const ZHTTPResponse* response,
                                                    const ZData* body) {
  Reply reply;
  const ZSmartPtr<ZHTTPHeader> header = response ? response->header() : nullptr;
  if (style == kStyleDownload) {
    // The body is the document; the result travels in a header.
    const ZSmartPtr<ZString> field =
        header ? header->valueForField(cloudService ? "calyra-api-result" : "dropbox-api-result") : nullptr;
    if (field) reply.error = parseJSON(field.get(), &reply.result);
  } else {
    // Field names ignore case on the wire (and arrive in lower case over
    // HTTP/2), so the type is looked up like every other received field.
    const ZSmartPtr<ZString> contentType = header ? header->valueForField("Content-Type") : nullptr;
    const std::string type = contentType ? mediaType(contentType.get()) : std::string();
    if (!contentType) {
      reply.result.reset(const_cast<ZData*>(body));
    } else if (type == "application/json") {
      reply.error =
          parseJSON(body ? ZString::createWithData(body, kZStringEncodingUTF8).get() : nullptr, &reply.result);
    } else if (type == "application/x-plist" || type == "application/plist") {
      int32_t read = 0;
      reply.result = ZPropertyList::readBinaryData(body, &read);
      if (read != 0) reply.error = kZResultFail;
    } else if (body) {
      reply.result = ZString::createWithData(body, kZStringEncodingUTF8);
    }
  }

  const int32_t httpStatus = response ? response->statusCode() : 0;
  if (!cloudService) {
    reply.status = statusForHTTPStatus(httpStatus);
    return reply;
  }
  const ZSmartPtr<ZDictionary> dictionary = zCast<ZDictionary>(reply.result);
  const ZSmartPtr<ZNumber> status = dictionary ? dictionary->objectForKeyAs<ZNumber>(zString("status").get()) : nullptr;
  if (status) {
    reply.status = status->intValue();
  } else if (httpStatus < 200 || httpStatus > 299) {
    // Without its own status the reply's HTTP status is all there is: an
    // error page from a proxy or a failing server is no success.
    reply.status = statusForHTTPStatus(httpStatus);
  }
  return reply;
}

void ZHTTPJSONMessage::finish(ZHTTPResponse* response) {
  const Reply reply = readReply(m_cloudService, m_style, response, m_received.get());
  complete(reply.result.get(), reply.status, reply.error);
}

void ZHTTPJSONMessage::fail(int32_t httpStatus, int32_t error) {
  complete(nullptr, httpStatus ? statusForHTTPStatus(httpStatus) : kStatusRequestFailed, error);
}

void ZHTTPJSONMessage::complete(ZObject* result, int32_t status, int32_t error) {
  if (m_done) return;
  m_done = true;
  // A listener may drop the last other reference to the message.
  ZSmartPtr<ZHTTPJSONMessage> self(this);
  detach();
  m_completionListeners.fire(this, result, status, error);
}

#include "http/ZHTTPResponse.h"

#include "foundation/ZArray.h"
#include "http/ZHTTPMessage.h"

ZSmartPtr<ZHTTPResponse> ZHTTPResponse::create(int32_t statusCode, const ZString* reasonPhrase, const ZString* version,
                                               const ZHTTPHeader* header) {
  ZSmartPtr<ZHTTPResponse> response(new ZHTTPResponse());
  response->m_statusCode = statusCode;
  response->m_reasonPhrase =
      reasonPhrase ? ZSmartPtr<ZString>(const_cast<ZString*>(reasonPhrase)) : reasonPhraseForStatus(statusCode);
  response->m_version =
      version ? ZSmartPtr<ZString>(const_cast<ZString*>(version)) : ZString::createWithUTF8String("HTTP/1.1");
  response->m_header = header ? zMutableCopyAs<ZHTTPHeader>(header) : ZHTTPHeader::create();
  return response;
}

ZSmartPtr<ZHTTPResponse> ZHTTPResponse::createWithMessage(const ZHTTPMessage* message) {
  if (!message) return nullptr;
  return create(message->statusCode(), message->reasonPhrase().get(), message->version().get(),
                message->header().get());
}

ZSmartPtr<ZString> ZHTTPResponse::reasonPhraseForStatus(int32_t code) {
  struct Phrase {
    int32_t code;
    const char* text;
  };
  static constexpr Phrase kPhrases[] = {
      {101, "Switching Protocols"},
      {200, "OK"},
      {206, "Partial Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {307, "Temporary Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {408, "Request Timeout"},
      {411, "Length Required"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
  };
  for (const Phrase& phrase : kPhrases) {
    if (phrase.code == code) return ZString::createWithUTF8String(phrase.text);
  }
  return ZString::createWithUTF8String("Unknown");
}

ZSmartPtr<ZString> ZHTTPResponse::description() const {
  ZSmartPtr<ZHTTPMessage> message =
      ZHTTPMessage::createOutgoingResponse(m_statusCode, reasonPhraseForStatus(m_statusCode).get(), m_version.get());
  message->setHeader(m_header.get());
  return message->headString(true);
}

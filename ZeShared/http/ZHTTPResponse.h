#pragma once
// The status, reason phrase, version and header of an HTTP response; bodies
// travel separately. Built on one thread and only read once handed on.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "http/ZHTTPHeader.h"

class ZHTTPMessage;

class ZHTTPResponse : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPResponse";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPResponse, ZObject>(this, name); }

  // A null reason phrase becomes the table's phrase for the code, a null
  // version "HTTP/1.1"; a given header is copied, else the header is empty.
  static ZSmartPtr<ZHTTPResponse> create(int32_t statusCode, const ZString* reasonPhrase = nullptr,
                                         const ZString* version = nullptr, const ZHTTPHeader* header = nullptr);
  // Null for a null message.
  static ZSmartPtr<ZHTTPResponse> createWithMessage(const ZHTTPMessage* message);

  int32_t statusCode() const { return m_statusCode; }
  ZSmartPtr<ZString> version() const { return m_version; }
  ZSmartPtr<ZString> reasonPhrase() const { return m_reasonPhrase; }
  ZSmartPtr<ZHTTPHeader> header() const { return m_header; }

  // The standard phrase of a status code; "Unknown" for a code not in the table.
  static ZSmartPtr<ZString> reasonPhraseForStatus(int32_t code);

  // Status line (with the table's phrase) and header lines, credential and
  // cookie values hidden.
  ZSmartPtr<ZString> description() const override;

 private:
  ZHTTPResponse() = default;

  int32_t m_statusCode = 0;
  ZSmartPtr<ZString> m_version;
  ZSmartPtr<ZString> m_reasonPhrase;
  ZSmartPtr<ZHTTPHeader> m_header;
};

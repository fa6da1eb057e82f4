#pragma once
// One HTTP/1.1 message on the wire: built and written out, or received and
// parsed from bytes fed in pieces of any size.
//
// Parsing. A received message reads its start line and header lines (each
// ended by LF, a CR before it dropped), then a body framed the way the head
// says (bodyFraming, the one rule every HTTP connection of the system reads
// bodies by):
//   - a response to HEAD, or with status 1xx, 204 or 304: no body, whatever
//     its fields announce; the message is complete at the empty line;
//   - "Transfer-Encoding" whose last coding is chunked, in any letter case:
//     chunks decoded into the body by ZHTTPChunkDecoder;
//   - else any other "Transfer-Encoding": a response's body runs to the close,
//     a request is malformed;
//   - else "Content-Length": exactly that many bytes;
//   - else a request has no body, and a response runs to the close
//     (close-delimited, as HTTP/1.0 servers send).
// The message is complete only when its framing says so; a stream that ends
// earlier (appendEndOfStream) is reported as -103, never as a complete
// message. Lines are capped at 16,384 bytes and a head (or a trailer) at
// 65,536 bytes however the bytes are split, so a peer cannot grow the buffers
// without bound. After a failure the message is dropped by its caller; fields
// already parsed stay readable.
//
// How the body's content is coded (contentCoding) is decided here too, for
// every connection: "Content-Encoding" of gzip or x-gzip, deflate (a zlib
// stream), identity, in any letter case; a list naming one of these beside
// identity codings counts as that one, and anything else is passed on as it
// came.
//
// Bytes after a complete message, or after the head when feeding with
// headOnly, are not taken: they belong to the caller (the next message, or
// the payload of an upgraded or tunnelled connection).
//
// A message is fed and read by one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"
#include "http/ZHTTPChunkDecoder.h"
#include "http/ZHTTPHeader.h"
#include "http/ZHTTPResults.h"

class ZBufferedInputStream;

class ZHTTPMessage : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPMessage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPMessage, ZObject>(this, name); }

  // Result codes (http/ZHTTPResults.h): kZResultFail for malformed input (a
  // head line that is not ASCII, a start line without its two blanks, a header
  // line without ":", a length or chunk size that is not a number, bytes fed
  // to a built or completed message); kZResultHTTPLineTooLong for a line over
  // kMaximumLineLength, or a head or trailer over kMaximumHeadLength;
  // kZResultHTTPLengthOutOfRange for a "Content-Length" or chunk size below 0
  // or above kMaximumBodyLength; kZResultEndOfStream when the stream ended
  // before the message did.

  static constexpr uint64_t kMaximumLineLength = 16384;
  static constexpr uint64_t kMaximumHeadLength = 65536;
  static constexpr int64_t kMaximumBodyLength = 4294967295;

  enum class Kind : int32_t { kIncomingRequest = 0, kIncomingResponse = 1, kRequest = 2, kResponse = 3 };
  enum class State : int32_t { kStartLine = 0, kHeaderLines = 1, kBody = 2, kComplete = 3 };
  enum class Framing { kNone, kLength, kChunked, kUntilClose };
  // How a body's content is coded: kOther is passed on undecoded.
  enum class ContentCoding { kIdentity, kGZip, kDeflate, kOther };

  // How the body of a received message with this head is framed: 0 with
  // *framing and, for kLength, *length; kZResultFail or
  // kZResultHTTPLengthOutOfRange for a head whose body length cannot be
  // trusted. answersHEAD: the message is the response to a HEAD request.
  static int32_t bodyFraming(const ZHTTPHeader* header, bool isRequest, int32_t statusCode, bool answersHEAD,
                             Framing* framing, int64_t* length);
  // How the content of a body with this header is coded.
  static ContentCoding contentCoding(const ZHTTPHeader* header);

  static ZSmartPtr<ZHTTPMessage> createOutgoingRequest(const ZString* method, const ZString* target,
                                                       const ZString* version);
  static ZSmartPtr<ZHTTPMessage> createOutgoingResponse(int32_t statusCode, const ZString* reasonPhrase,
                                                        const ZString* version);
  static ZSmartPtr<ZHTTPMessage> createIncomingRequest();
  static ZSmartPtr<ZHTTPMessage> createIncomingResponse();

  // Feeds received bytes. consumed (may be null) receives how many were
  // taken; the bytes of a line that failed are not counted. With headOnly the
  // parser stops at the end of the head and takes no body bytes.
  int32_t appendBytes(const void* bytes, uint64_t length, uint64_t* consumed, bool headOnly);
  // The method of the request a response being received answers; set before
  // the head is complete. A response to HEAD has no body.
  void setRequestMethod(const ZString* method);
  // Tells the parser the stream has ended: completes a close-delimited body
  // (0), answers 0 for a complete message, and -103 for anything cut short.
  int32_t appendEndOfStream();

  bool isHeadComplete() const { return m_state == State::kBody || m_state == State::kComplete; }
  bool isComplete() const { return m_state == State::kComplete; }
  Kind kind() const { return m_kind; }
  State state() const { return m_state; }
  // How the body is framed; kNone until the head is complete.
  Framing framing() const { return m_framing; }
  // The body length "Content-Length" announced for a kLength body, else -1.
  int64_t contentLength() const { return m_framing == Framing::kLength ? m_contentLength : -1; }
  ContentCoding contentCoding() const { return contentCoding(m_header.get()); }
  bool isRequest() const { return m_kind == Kind::kIncomingRequest || m_kind == Kind::kRequest; }

  ZSmartPtr<ZString> method() const { return m_method; }
  ZSmartPtr<ZString> requestTarget() const { return m_requestTarget; }
  ZSmartPtr<ZString> version() const { return m_version; }
  int32_t statusCode() const { return m_statusCode; }
  ZSmartPtr<ZString> reasonPhrase() const { return m_reasonPhrase; }
  ZSmartPtr<ZHTTPHeader> header() const { return m_header; }
  ZSmartPtr<ZMutableData> body() const { return m_body; }
  // The value of each received "Set-Cookie" field on its own, in order: the
  // header joins repeated fields with ", ", which the comma of an Expires date
  // makes impossible to split again.
  const std::vector<std::string>& setCookieValues() const { return m_setCookieValues; }

  // The header becomes a mutable copy of the given one.
  void setHeader(const ZHTTPHeader* header);
  // For built or completely received messages only: the body becomes a copy
  // of the data; null, or a message still being received, changes nothing.
  void setBody(const ZData* data);

  // Start line, header lines in order and the empty line, each ended by CR LF;
  // with hideSecrets the values of credential and cookie fields
  // (ZHTTPHeader::isSecretField) and of query parameters with a known secret
  // name (access_token, password, key ...) read "***".
  // Null for a received message whose head is not complete.
  ZSmartPtr<ZMutableString> headString(bool hideSecrets = false) const;
  // The head as UTF-8 followed by the body; null when there is no head.
  ZSmartPtr<ZMutableData> serialize() const;

  // Read with the stream's blocking read and time-out, taking nothing past
  // the head (or the message) from the stream: one byte per read, or, from a
  // ZBufferedInputStream, whatever it holds, leaving the bytes that follow in
  // it. The stream's code on a failed read (a close-delimited body ends at the
  // end of the stream with 0), or the parser's. The stream's time-out bounds
  // the whole head, not each byte of it: a peer dripping it slowly fails
  // with -2 as a silent one does.
  int32_t readHeadFromStream(ZInputStream* stream);
  // The head by a deadline of the caller's (a reading of ZClock::monotonic).
  int32_t readHeadFromStream(ZInputStream* stream, double deadline);
  int32_t readFromStream(ZInputStream* stream);

  // The head with secret values hidden, or "ZHTTPMessage" before there is one.
  ZSmartPtr<ZString> description() const override;

 private:
  // A framing field as received, before any string object is made of it.
  struct FramingField {
    bool present = false;
    std::string spelling;
    std::string value;
    void take(std::string_view name, std::string_view fieldValue);
  };

  explicit ZHTTPMessage(Kind kind);

  // A "Content-Length" field read as an integer: the reading's result code
  // and value.
  struct LengthField {
    bool present = false;
    int32_t parsed = kZResultFail;
    int64_t length = 0;
  };

  // bodyFraming on the fields as read: a null transferEncoding when that
  // field is absent.
  static int32_t framingOf(const std::string_view* transferEncoding, const LengthField& contentLength, bool isRequest,
                           int32_t statusCode, bool answersHEAD, Framing* framing, int64_t* length);

  bool expectsLine() const;
  int32_t processLine(const char* line, uint64_t length);
  int32_t processHeadLine(const char* line, uint64_t length);
  int32_t processStartLine(const char* line, uint64_t length);
  int32_t finishHead();
  uint64_t takeBody(const uint8_t* bytes, uint64_t length);
  // Chunked bodies: how many bytes were taken; a failure in *result.
  uint64_t takeChunked(const uint8_t* bytes, uint64_t length, int32_t* result);
  void complete();
  // A negative deadline gives each read the stream's time-out.
  int32_t readFromStreamUntil(ZInputStream* stream, bool headOnly, double deadline);
  int32_t readFromBufferUntil(ZBufferedInputStream* stream, bool headOnly, double deadline);

  Kind m_kind;
  ZSmartPtr<ZString> m_method;
  ZSmartPtr<ZString> m_version;
  int32_t m_statusCode = 0;
  ZSmartPtr<ZString> m_requestTarget;
  ZSmartPtr<ZString> m_reasonPhrase;
  ZSmartPtr<ZMutableData> m_body;
  ZSmartPtr<ZHTTPHeader> m_header;
  std::vector<std::string> m_setCookieValues;
  FramingField m_receivedTransferEncoding;
  FramingField m_receivedContentLength;
  State m_state = State::kStartLine;
  std::string m_lineBuffer;
  int64_t m_bodyRemaining = 0;
  Framing m_framing = Framing::kNone;
  int64_t m_contentLength = -1;
  bool m_answersHEAD = false;
  ZHTTPChunkDecoder m_chunks;
  // Bytes of the head taken so far.
  uint64_t m_sectionLength = 0;
};

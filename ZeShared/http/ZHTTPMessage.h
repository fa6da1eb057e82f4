#pragma once
// One HTTP/1.1 message on the wire: built and written out, or received and
// parsed from bytes fed in pieces of any size.
//
// Parsing. A received message reads its start line and header lines (each
// ended by LF, a CR before it dropped), then a body framed the way the head
// says:
//   - "Transfer-Encoding" whose last coding is chunked: chunks decoded into
//     the body, chunk extensions ignored, trailer fields read and dropped;
//   - else "Content-Length": exactly that many bytes;
//   - else, for a response other than 1xx, 204 and 304: every byte until the
//     stream ends (close-delimited, as HTTP/1.0 servers send);
//   - else no body: the message is complete at the empty line.
// The message is complete only when its framing says so; a stream that ends
// earlier (appendEndOfStream) is reported as -103, never as a complete
// message. Lines are capped at 16,384 bytes and a head (or a trailer) at
// 65,536 bytes however the bytes are split, so a peer cannot grow the buffers
// without bound. After a failure the message is dropped by its caller; fields
// already parsed stay readable.
//
// Bytes after a complete message, or after the head when feeding with
// headOnly, are not taken: they belong to the caller (the next message, or
// the payload of an upgraded or tunnelled connection).
//
// A message is fed and read by one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"
#include "http/ZHTTPHeader.h"

class ZBufferedInputStream;

class ZHTTPMessage : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPMessage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPMessage, ZObject>(this, name); }

  // Malformed input: a head line that is not ASCII, a start line without its
  // two blanks, a header line without ":", a length or chunk size that is not
  // a number, bytes fed to a built or completed message.
  static constexpr int32_t kResultMalformed = -1;
  // A line over kMaximumLineLength, or a head or trailer over kMaximumHeadLength.
  static constexpr int32_t kResultTooLong = -602;
  // A "Content-Length" or chunk size below 0 or above kMaximumBodyLength.
  static constexpr int32_t kResultLengthOutOfRange = -603;
  // The stream ended before the message did.
  static constexpr int32_t kResultTruncated = -103;

  static constexpr uint64_t kMaximumLineLength = 16384;
  static constexpr uint64_t kMaximumHeadLength = 65536;
  static constexpr int64_t kMaximumBodyLength = 4294967295;

  enum class Kind : int32_t { kIncomingRequest = 0, kIncomingResponse = 1, kRequest = 2, kResponse = 3 };
  enum class State : int32_t { kStartLine = 0, kHeaderLines = 1, kBody = 2, kComplete = 3 };
  enum class Framing { kNone, kLength, kChunked, kUntilClose };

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
  // Tells the parser the stream has ended: completes a close-delimited body
  // (0), answers 0 for a complete message, and -103 for anything cut short.
  int32_t appendEndOfStream();

  bool isHeadComplete() const { return m_state == State::kBody || m_state == State::kComplete; }
  bool isComplete() const { return m_state == State::kComplete; }
  Kind kind() const { return m_kind; }
  State state() const { return m_state; }
  // How the body is framed; kNone until the head is complete.
  Framing framing() const { return m_framing; }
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
  // with hideSecrets the values of credential and cookie fields read "***".
  // Null for a received message whose head is not complete.
  ZSmartPtr<ZMutableString> headString(bool hideSecrets = false) const;
  // The head as UTF-8 followed by the body; null when there is no head.
  ZSmartPtr<ZMutableData> serialize() const;

  // Read with the stream's blocking read and time-out, taking nothing past
  // the head (or the message) from the stream: one byte per read, or, from a
  // ZBufferedInputStream, whatever it holds, leaving the bytes that follow in
  // it. The stream's code on a failed read (a close-delimited body ends at the
  // end of the stream with 0), or the parser's.
  int32_t readHeadFromStream(ZInputStream* stream);
  int32_t readFromStream(ZInputStream* stream);

  // The head with secret values hidden, or "ZHTTPMessage" before there is one.
  ZSmartPtr<ZString> description() const override;

 private:
  explicit ZHTTPMessage(Kind kind);

  enum class ChunkStep { kSize, kData, kDataEnd, kTrailer };

  bool expectsLine() const;
  int32_t processLine(const char* line, uint64_t length);
  int32_t processHeadLine(const char* line, uint64_t length);
  int32_t processStartLine(const char* line, uint64_t length);
  int32_t processChunkLine(const char* line, uint64_t length);
  int32_t finishHead();
  uint64_t takeBody(const uint8_t* bytes, uint64_t length);
  void complete();
  int32_t readFromStreamUntil(ZInputStream* stream, bool headOnly);
  int32_t readFromBufferUntil(ZBufferedInputStream* stream, bool headOnly);

  Kind m_kind;
  ZSmartPtr<ZString> m_method;
  ZSmartPtr<ZString> m_version;
  int32_t m_statusCode = 0;
  ZSmartPtr<ZString> m_requestTarget;
  ZSmartPtr<ZString> m_reasonPhrase;
  ZSmartPtr<ZMutableData> m_body;
  ZSmartPtr<ZHTTPHeader> m_header;
  std::vector<std::string> m_setCookieValues;
  State m_state = State::kStartLine;
  std::string m_lineBuffer;
  int64_t m_bodyRemaining = 0;
  Framing m_framing = Framing::kNone;
  ChunkStep m_chunkStep = ChunkStep::kSize;
  // Bytes of the head, or of the trailer, taken so far.
  uint64_t m_sectionLength = 0;
};

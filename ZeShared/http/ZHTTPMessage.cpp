#include "http/ZHTTPMessage.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <strings.h>

#include "foundation/ZAllocation.h"
#include "foundation/ZArray.h"
#include "network/ZBufferedInputStream.h"

namespace {

constexpr uint8_t kLF = 10;

ZSmartPtr<ZString> asciiString(std::string_view text) {
  return ZString::createWithBytes(text.data(), text.size(), kZStringEncodingASCII);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether the last transfer coding listed is "chunked".
bool endsWithChunked(const ZString* codings) {
  std::string_view list = codings->utf8String();
  const size_t comma = list.rfind(',');
  if (comma != std::string_view::npos) list.remove_prefix(comma + 1);
  list = trimmed(list);
  if (list.size() != 7) return false;
  return std::equal(list.begin(), list.end(), "chunked",
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

const ZSmartPtr<ZString>& transferEncodingName() {
  static const ZSmartPtr<ZString> name = ZString::createWithUTF8String("Transfer-Encoding");
  return name;
}

const ZSmartPtr<ZString>& contentLengthName() {
  static const ZSmartPtr<ZString> name = ZString::createWithUTF8String("Content-Length");
  return name;
}

}  // namespace

ZHTTPMessage::ZHTTPMessage(Kind kind) : m_kind(kind), m_header(ZHTTPHeader::create()) {
  if (kind == Kind::kIncomingRequest || kind == Kind::kIncomingResponse) m_body = ZMutableData::create();
}

ZSmartPtr<ZHTTPMessage> ZHTTPMessage::createOutgoingRequest(const ZString* method, const ZString* target,
                                                            const ZString* version) {
  ZSmartPtr<ZHTTPMessage> message(new ZHTTPMessage(Kind::kRequest));
  message->m_method.reset(const_cast<ZString*>(method));
  message->m_requestTarget.reset(const_cast<ZString*>(target));
  message->m_version.reset(const_cast<ZString*>(version));
  return message;
}

ZSmartPtr<ZHTTPMessage> ZHTTPMessage::createOutgoingResponse(int32_t statusCode, const ZString* reasonPhrase,
                                                             const ZString* version) {
  ZSmartPtr<ZHTTPMessage> message(new ZHTTPMessage(Kind::kResponse));
  message->m_statusCode = statusCode;
  message->m_reasonPhrase.reset(const_cast<ZString*>(reasonPhrase));
  message->m_version.reset(const_cast<ZString*>(version));
  return message;
}

ZSmartPtr<ZHTTPMessage> ZHTTPMessage::createIncomingRequest() {
  return ZSmartPtr<ZHTTPMessage>(new ZHTTPMessage(Kind::kIncomingRequest));
}

ZSmartPtr<ZHTTPMessage> ZHTTPMessage::createIncomingResponse() {
  return ZSmartPtr<ZHTTPMessage>(new ZHTTPMessage(Kind::kIncomingResponse));
}

bool ZHTTPMessage::expectsLine() const {
  if (m_state == State::kStartLine || m_state == State::kHeaderLines) return true;
  return m_state == State::kBody && m_framing == Framing::kChunked && m_chunkStep != ChunkStep::kData;
}

int32_t ZHTTPMessage::appendBytes(const void* bytes, uint64_t length, uint64_t* consumed, bool headOnly) {
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  uint64_t position = 0;
  int32_t result = 0;
  if (consumed) *consumed = 0;
  if (m_kind == Kind::kRequest || m_kind == Kind::kResponse) return kResultMalformed;
  if (!input) length = 0;

  while (position < length && m_state != State::kComplete) {
    if (m_state == State::kBody && headOnly) break;
    if (!expectsLine()) {
      position += takeBody(input + position, length - position);
      continue;
    }
    const uint8_t* start = input + position;
    const uint64_t rest = length - position;
    const void* found = std::memchr(start, kLF, rest);
    const uint64_t lineBytes = found ? static_cast<const uint8_t*>(found) - start : rest;
    const bool sectionCapped = m_state != State::kBody || m_chunkStep == ChunkStep::kTrailer;
    if (m_lineBuffer.size() + lineBytes > kMaximumLineLength ||
        (sectionCapped && m_sectionLength + lineBytes + (found ? 1 : 0) > kMaximumHeadLength)) {
      result = kResultTooLong;
      break;
    }
    m_lineBuffer.append(reinterpret_cast<const char*>(start), lineBytes);
    if (sectionCapped) m_sectionLength += lineBytes + (found ? 1 : 0);
    if (!found) {
      position = length;
      break;
    }
    result = processLine(m_lineBuffer.data(), m_lineBuffer.size());
    if (result < 0) break;
    m_lineBuffer.clear();
    position += lineBytes + 1;
  }
  // A Content-Length of 0 ends the message with the head unless only the head
  // was asked for.
  if (result == 0 && !headOnly && m_state == State::kBody && m_framing == Framing::kLength && m_bodyRemaining == 0)
    complete();
  if (consumed) *consumed = position;
  return result;
}

int32_t ZHTTPMessage::appendEndOfStream() {
  if (m_state == State::kComplete) return 0;
  if (m_state == State::kBody && m_framing == Framing::kUntilClose) {
    complete();
    return 0;
  }
  return kResultTruncated;
}

uint64_t ZHTTPMessage::takeBody(const uint8_t* bytes, uint64_t length) {
  if (m_framing == Framing::kUntilClose) {
    m_body->appendBytes(bytes, length);
    return length;
  }
  const uint64_t taken = std::min<uint64_t>(length, static_cast<uint64_t>(m_bodyRemaining));
  m_body->appendBytes(bytes, taken);
  m_bodyRemaining -= static_cast<int64_t>(taken);
  if (m_bodyRemaining == 0) {
    if (m_framing == Framing::kChunked) {
      m_chunkStep = ChunkStep::kDataEnd;
    } else {
      complete();
    }
  }
  return taken;
}

void ZHTTPMessage::complete() {
  m_state = State::kComplete;
  m_kind = isRequest() ? Kind::kRequest : Kind::kResponse;
}

int32_t ZHTTPMessage::processLine(const char* line, uint64_t length) {
  // Every CR at the end goes: a line may end in CR LF or in LF alone.
  while (length > 0 && line[length - 1] == '\r') --length;
  if (m_state == State::kBody) return processChunkLine(line, length);
  for (uint64_t i = 0; i < length; ++i) {
    if (static_cast<uint8_t>(line[i]) > 127) return kResultMalformed;
  }
  if (m_state == State::kStartLine) return processStartLine(line, length);
  return processHeadLine(line, length);
}

int32_t ZHTTPMessage::processStartLine(const char* line, uint64_t length) {
  const std::string_view text(line, length);
  const size_t first = text.find(' ');
  if (first == std::string_view::npos) return kResultMalformed;
  const size_t second = text.find(' ', first + 1);
  if (second == std::string_view::npos) return kResultMalformed;
  const std::string_view a = text.substr(0, first);
  const std::string_view b = text.substr(first + 1, second - first - 1);
  const std::string_view c = text.substr(second + 1);
  if (isRequest()) {
    m_method = asciiString(a);
    m_requestTarget = asciiString(b);
    m_version = asciiString(c);
  } else {
    m_version = asciiString(a);
    m_statusCode = asciiString(b)->intValue();
    m_reasonPhrase = asciiString(c);
  }
  m_state = State::kHeaderLines;
  return 0;
}

int32_t ZHTTPMessage::processHeadLine(const char* line, uint64_t length) {
  if (length == 0) return finishHead();
  const std::string_view text(line, length);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return kResultMalformed;
  const std::string_view name = text.substr(0, colon);
  const std::string_view value = trimmed(text.substr(colon + 1));
  m_header->addField(asciiString(name).get(), asciiString(value).get());
  if (name.size() == 10 && strncasecmp(name.data(), "Set-Cookie", 10) == 0) m_setCookieValues.emplace_back(value);
  return 0;
}

int32_t ZHTTPMessage::finishHead() {
  m_state = State::kBody;
  m_sectionLength = 0;
  if (ZSmartPtr<ZString> codings = m_header->valueForField(transferEncodingName().get())) {
    // A transfer coding outranks any Content-Length, which a message carrying
    // both must not be trusted for.
    if (endsWithChunked(codings.get())) {
      m_framing = Framing::kChunked;
      m_chunkStep = ChunkStep::kSize;
      return 0;
    }
    // A request's body length must be known; a response's runs to the close.
    if (isRequest()) return kResultMalformed;
    m_framing = Framing::kUntilClose;
    return 0;
  }
  if (ZSmartPtr<ZString> value = m_header->valueForField(contentLengthName().get())) {
    int64_t length = 0;
    const int32_t parsed = value->parseInt64(&length, 10);
    if (parsed == -4) return kResultLengthOutOfRange;
    if (parsed != 0) return kResultMalformed;
    if (length < 0 || length > kMaximumBodyLength) return kResultLengthOutOfRange;
    m_framing = Framing::kLength;
    m_bodyRemaining = length;
    return 0;
  }
  const bool bodiless = isRequest() || (m_statusCode >= 100 && m_statusCode < 200) || m_statusCode == 204 ||
                        m_statusCode == 304;
  if (bodiless) {
    complete();
  } else {
    m_framing = Framing::kUntilClose;
  }
  return 0;
}

int32_t ZHTTPMessage::processChunkLine(const char* line, uint64_t length) {
  switch (m_chunkStep) {
    case ChunkStep::kSize: {
      // The size ends at the first character that is not a hex digit; what
      // follows (extensions) is ignored.
      uint64_t size = 0;
      uint64_t digits = 0;
      for (; digits < length && zIsHexDigit(static_cast<unsigned char>(line[digits])); ++digits) {
        size = size * 16 + static_cast<uint64_t>(zDigitValue(static_cast<unsigned char>(line[digits])));
        if (size > static_cast<uint64_t>(kMaximumBodyLength)) return kResultLengthOutOfRange;
      }
      if (digits == 0) return kResultMalformed;
      if (static_cast<int64_t>(m_body->length() + size) > kMaximumBodyLength) return kResultLengthOutOfRange;
      if (size == 0) {
        m_chunkStep = ChunkStep::kTrailer;
        m_sectionLength = 0;
      } else {
        m_chunkStep = ChunkStep::kData;
        m_bodyRemaining = static_cast<int64_t>(size);
      }
      return 0;
    }
    case ChunkStep::kDataEnd:
      if (length != 0) return kResultMalformed;
      m_chunkStep = ChunkStep::kSize;
      return 0;
    case ChunkStep::kTrailer:
      // Trailer fields are read and dropped; the empty line ends the message.
      if (length == 0) complete();
      return 0;
    case ChunkStep::kData:
      break;
  }
  return kResultMalformed;
}

void ZHTTPMessage::setHeader(const ZHTTPHeader* header) {
  if (ZSmartPtr<ZHTTPHeader> copy = zMutableCopyAs<ZHTTPHeader>(header)) m_header = copy;
}

void ZHTTPMessage::setBody(const ZData* data) {
  if (!data || !(m_kind == Kind::kRequest || m_kind == Kind::kResponse)) return;
  m_body = zCast<ZMutableData>(data->mutableCopy());
}

ZSmartPtr<ZMutableString> ZHTTPMessage::headString(bool hideSecrets) const {
  const bool built = m_kind == Kind::kRequest || m_kind == Kind::kResponse;
  if (!built && !isHeadComplete()) return nullptr;
  ZSmartPtr<ZMutableString> head = ZMutableString::create();
  if (isRequest()) {
    head->appendString(m_method.get());
    head->appendCharacter(u' ');
    head->appendString(m_requestTarget.get());
    head->appendCharacter(u' ');
    head->appendString(m_version.get());
  } else {
    head->appendString(m_version.get());
    head->appendCharacter(u' ');
    head->appendInteger(m_statusCode);
    head->appendCharacter(u' ');
    head->appendString(m_reasonPhrase.get());
  }
  head->appendUTF8String("\r\n");
  // Each field with its own value: "Accept" and "accept" are two fields.
  ZSmartPtr<ZArray> names = m_header->names();
  ZSmartPtr<ZDictionary> values = m_header->fields();
  for (uint64_t i = 0; i < names->count(); ++i) {
    ZSmartPtr<ZString> name = names->objectAtIndexAs<ZString>(i);
    head->appendString(name.get());
    head->appendUTF8String(": ");
    if (hideSecrets && ZHTTPHeader::isSecretField(name.get())) {
      head->appendUTF8String("***");
    } else {
      head->appendString(values->objectForKeyAs<ZString>(name.get()).get());
    }
    head->appendUTF8String("\r\n");
  }
  head->appendUTF8String("\r\n");
  return head;
}

ZSmartPtr<ZMutableData> ZHTTPMessage::serialize() const {
  ZSmartPtr<ZMutableString> head = headString();
  if (!head) return nullptr;
  ZSmartPtr<ZData> headBytes = head->dataUsingEncoding(kZStringEncodingUTF8);
  if (!headBytes) return nullptr;
  ZSmartPtr<ZMutableData> bytes = ZMutableData::createWithCapacity(headBytes->length() + (m_body ? m_body->length() : 0));
  bytes->appendData(headBytes.get());
  if (m_body) bytes->appendData(m_body.get());
  return bytes;
}

int32_t ZHTTPMessage::readFromStreamUntil(ZInputStream* stream, bool headOnly) {
  if (!stream) return kResultMalformed;
  if (auto* buffered = zCastBorrowed<ZBufferedInputStream>(stream)) return readFromBufferUntil(buffered, headOnly);
  while (headOnly ? !isHeadComplete() : !isComplete()) {
    uint8_t byte = 0;
    uint64_t count = 0;
    const int32_t read = stream->readFully(&byte, 1, &count);
    if (read == -103 && count == 0) return appendEndOfStream() == 0 ? 0 : read;
    if (read < 0) return read;
    if (const int32_t fed = appendBytes(&byte, 1, nullptr, false); fed < 0) return fed;
  }
  return 0;
}

int32_t ZHTTPMessage::readFromBufferUntil(ZBufferedInputStream* stream, bool headOnly) {
  while (headOnly ? !isHeadComplete() : !isComplete()) {
    const int32_t filled = stream->fill();
    if (filled == -103) return appendEndOfStream() == 0 ? 0 : filled;
    if (filled < 0) return filled;
    uint64_t length = 0;
    const uint8_t* bytes = stream->bufferedBytes(&length);
    uint64_t taken = 0;
    const int32_t fed = appendBytes(bytes, length, &taken, headOnly);
    stream->consume(taken);
    if (fed < 0) return fed;
  }
  // As when fed byte by byte: a body of length 0 ends the message with its
  // head.
  if (!isComplete()) return appendBytes(nullptr, 0, nullptr, false);
  return 0;
}

int32_t ZHTTPMessage::readHeadFromStream(ZInputStream* stream) { return readFromStreamUntil(stream, true); }

int32_t ZHTTPMessage::readFromStream(ZInputStream* stream) { return readFromStreamUntil(stream, false); }

ZSmartPtr<ZString> ZHTTPMessage::description() const {
  if (ZSmartPtr<ZMutableString> head = headString(true)) return head;
  return ZString::createWithUTF8String(kClassName);
}

#include "http/ZHTTPMessage.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/ZAllocation.h"
#include "foundation/ZArray.h"
#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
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

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
  auto same = [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; };
  return text.size() == lowerCase.size() && std::equal(text.begin(), text.end(), lowerCase.begin(), same);
}

// Integers are read by the string class's rules (blanks around and one sign
// allowed); head text is ASCII, which widens unit for unit.
int32_t parseInteger(std::string_view text, int64_t* value) {
  char16_t units[64];
  if (text.size() > sizeof units / sizeof units[0]) {
    const std::u16string wide(text.begin(), text.end());
    return ZString::parseInt64Units(wide.data(), static_cast<int64_t>(wide.size()), value, 10);
  }
  std::copy(text.begin(), text.end(), units);
  return ZString::parseInt64Units(units, static_cast<int64_t>(text.size()), value, 10);
}

// As ZString::intValue: 0 for anything but an integer that fits.
int32_t intValueOf(std::string_view text) {
  int64_t value = 0;
  if (parseInteger(text, &value) != kZResultOK || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

// Whether the last transfer coding listed is "chunked".
bool endsWithChunked(std::string_view list) {
  const size_t comma = list.rfind(',');
  if (comma != std::string_view::npos) list.remove_prefix(comma + 1);
  return equalsIgnoringCase(trimmed(list), "chunked");
}

ZHTTPMessage::ContentCoding codingNamed(std::string_view name) {
  if (name.empty() || equalsIgnoringCase(name, "identity")) return ZHTTPMessage::ContentCoding::kIdentity;
  if (equalsIgnoringCase(name, "gzip") || equalsIgnoringCase(name, "x-gzip")) return ZHTTPMessage::ContentCoding::kGZip;
  if (equalsIgnoringCase(name, "deflate")) return ZHTTPMessage::ContentCoding::kDeflate;
  return ZHTTPMessage::ContentCoding::kOther;
}

bool isBodilessStatus(int32_t status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

const ZSmartPtr<ZString>& transferEncodingName() {
  static const ZSmartPtr<ZString>& name = zNeverDestroyed(ZString::createWithUTF8String("Transfer-Encoding"));
  return name;
}

const ZSmartPtr<ZString>& contentLengthName() {
  static const ZSmartPtr<ZString>& name = zNeverDestroyed(ZString::createWithUTF8String("Content-Length"));
  return name;
}

const ZSmartPtr<ZString>& contentEncodingName() {
  static const ZSmartPtr<ZString>& name = zNeverDestroyed(ZString::createWithUTF8String("Content-Encoding"));
  return name;
}

std::string_view textOf(const ZSmartPtr<ZString>& value) {
  const char* text = value ? value->utf8String() : nullptr;
  return text ? std::string_view(text) : std::string_view();
}

// Query parameters whose values are credentials: the tokens and codes of
// OAuth, services' keys, passwords, the signatures of signed links and
// session names. Matched in any case, once percent escapes are decoded, as
// the server reads them.
constexpr std::string_view kSecretQueryNames[] = {
    "access_token",  "refresh_token", "id_token", "token",     "code",    "password",
    "passwd",        "pwd",           "key",      "api_key",   "apikey",  "secret",
    "client_secret", "auth",          "sig",      "signature", "session", "sessionid",
};

// The name as the server reads it; escapes that are not two hex digits stay
// as they are.
std::string decodedName(std::string_view name) {
  std::string decoded;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size() && zIsHexDigit(name[i + 1]) && zIsHexDigit(name[i + 2])) {
      decoded.push_back(static_cast<char>(zHexPairToByte(name[i + 1], name[i + 2])));
      i += 2;
    } else {
      decoded.push_back(name[i]);
    }
  }
  return decoded;
}

bool isSecretQueryName(std::string_view name) {
  const std::string decoded = decodedName(name);
  return std::any_of(std::begin(kSecretQueryNames), std::end(kSecretQueryNames),
                     [&](std::string_view secret) { return equalsIgnoringCase(decoded, secret); });
}

// The request target with the value of every secret query parameter read
// "***"; the rest as it is.
std::string withSecretQueryValuesHidden(std::string_view target) {
  const size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string(target);
  std::string shown(target.substr(0, question + 1));
  std::string_view query = target.substr(question + 1);
  for (bool first = true;; first = false) {
    const size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const size_t equals = pair.find('=');
    if (!first) shown.push_back('&');
    if (equals != std::string_view::npos && isSecretQueryName(pair.substr(0, equals))) {
      shown.append(pair.substr(0, equals + 1)).append("***");
    } else {
      shown.append(pair);
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return shown;
}

}  // namespace

void ZHTTPMessage::FramingField::take(std::string_view name, std::string_view fieldValue) {
  // What the header answers for the name ignoring case: the value under the
  // first spelling received, repeats of that spelling joined with ", ".
  if (!present) {
    present = true;
    spelling = name;
    value = fieldValue;
  } else if (name == spelling) {
    value += ", ";
    value += fieldValue;
  }
}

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

bool ZHTTPMessage::expectsLine() const { return m_state == State::kStartLine || m_state == State::kHeaderLines; }

void ZHTTPMessage::setRequestMethod(const ZString* method) {
  const char* text = method ? method->utf8String() : nullptr;
  m_answersHEAD = text && std::string_view(text) == "HEAD";
}

int32_t ZHTTPMessage::appendBytes(const void* bytes, uint64_t length, uint64_t* consumed, bool headOnly) {
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  uint64_t position = 0;
  int32_t result = 0;
  if (consumed) *consumed = 0;
  if (m_kind == Kind::kRequest || m_kind == Kind::kResponse) return kZResultFail;
  if (!input) length = 0;

  while (position < length && m_state != State::kComplete) {
    if (m_state == State::kBody && headOnly) break;
    if (!expectsLine()) {
      if (m_framing == Framing::kChunked) {
        position += takeChunked(input + position, length - position, &result);
        if (result < 0) break;
      } else {
        position += takeBody(input + position, length - position);
      }
      continue;
    }
    const uint8_t* start = input + position;
    const uint64_t rest = length - position;
    const void* found = std::memchr(start, kLF, rest);
    const uint64_t lineBytes = found ? static_cast<const uint8_t*>(found) - start : rest;
    if (m_lineBuffer.size() + lineBytes > kMaximumLineLength ||
        m_sectionLength + lineBytes + (found ? 1 : 0) > kMaximumHeadLength) {
      result = kZResultHTTPLineTooLong;
      break;
    }
    m_sectionLength += lineBytes + (found ? 1 : 0);
    if (!found) {
      m_lineBuffer.append(reinterpret_cast<const char*>(start), lineBytes);
      position = length;
      break;
    }
    if (m_lineBuffer.empty()) {
      // The whole line is in this piece: parsed where it lies.
      result = processLine(reinterpret_cast<const char*>(start), lineBytes);
    } else {
      m_lineBuffer.append(reinterpret_cast<const char*>(start), lineBytes);
      result = processLine(m_lineBuffer.data(), m_lineBuffer.size());
      m_lineBuffer.clear();
    }
    if (result < 0) break;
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
  return kZResultEndOfStream;
}

uint64_t ZHTTPMessage::takeBody(const uint8_t* bytes, uint64_t length) {
  if (m_framing == Framing::kUntilClose) {
    m_body->appendBytes(bytes, length);
    return length;
  }
  const uint64_t taken = std::min<uint64_t>(length, static_cast<uint64_t>(m_bodyRemaining));
  m_body->appendBytes(bytes, taken);
  m_bodyRemaining -= static_cast<int64_t>(taken);
  if (m_bodyRemaining == 0) complete();
  return taken;
}

uint64_t ZHTTPMessage::takeChunked(const uint8_t* bytes, uint64_t length, int32_t* result) {
  uint64_t position = 0;
  while (position < length && !m_chunks.ended()) {
    if (m_chunks.inData()) {
      const uint64_t taken = std::min<uint64_t>(length - position, static_cast<uint64_t>(m_chunks.dataRemaining()));
      m_body->appendBytes(bytes + position, taken);
      m_chunks.takeData(taken);
      position += taken;
      continue;
    }
    int32_t decoded = m_chunks.takeFramingByte(bytes[position]);
    // The message's bound is on the whole body, the decoder's on each chunk.
    if (decoded == kZResultOverflow ||
        (m_chunks.inData() && static_cast<int64_t>(m_body->length()) + m_chunks.dataRemaining() > kMaximumBodyLength)) {
      decoded = kZResultHTTPLengthOutOfRange;
    }
    if (decoded < 0) {
      *result = decoded;
      return position;
    }
    ++position;
  }
  if (m_chunks.ended()) complete();
  return position;
}

void ZHTTPMessage::complete() {
  m_state = State::kComplete;
  m_kind = isRequest() ? Kind::kRequest : Kind::kResponse;
}

int32_t ZHTTPMessage::processLine(const char* line, uint64_t length) {
  // Every CR at the end goes: a line may end in CR LF or in LF alone.
  while (length > 0 && line[length - 1] == '\r') --length;
  for (uint64_t i = 0; i < length; ++i) {
    if (static_cast<uint8_t>(line[i]) > 127) return kZResultFail;
  }
  if (m_state == State::kStartLine) return processStartLine(line, length);
  return processHeadLine(line, length);
}

int32_t ZHTTPMessage::processStartLine(const char* line, uint64_t length) {
  const std::string_view text(line, length);
  const size_t first = text.find(' ');
  if (first == std::string_view::npos) return kZResultFail;
  const size_t second = text.find(' ', first + 1);
  if (second == std::string_view::npos) return kZResultFail;
  const std::string_view a = text.substr(0, first);
  const std::string_view b = text.substr(first + 1, second - first - 1);
  const std::string_view c = text.substr(second + 1);
  if (isRequest()) {
    m_method = asciiString(a);
    m_requestTarget = asciiString(b);
    m_version = asciiString(c);
  } else {
    m_version = asciiString(a);
    m_statusCode = intValueOf(b);
    m_reasonPhrase = asciiString(c);
  }
  m_state = State::kHeaderLines;
  return 0;
}

int32_t ZHTTPMessage::processHeadLine(const char* line, uint64_t length) {
  if (length == 0) return finishHead();
  const std::string_view text(line, length);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return kZResultFail;
  const std::string_view name = text.substr(0, colon);
  const std::string_view value = trimmed(text.substr(colon + 1));
  m_header->addField(asciiString(name).get(), asciiString(value).get());
  // The fields the body's framing depends on are kept as received text too,
  // so the end of the head needs no lookup or conversion in the header.
  switch (name.size()) {
    case 10:
      if (equalsIgnoringCase(name, "set-cookie")) m_setCookieValues.emplace_back(value);
      break;
    case 14:
      if (equalsIgnoringCase(name, "content-length")) m_receivedContentLength.take(name, value);
      break;
    case 17:
      if (equalsIgnoringCase(name, "transfer-encoding")) m_receivedTransferEncoding.take(name, value);
      break;
    default: break;
  }
  return 0;
}

int32_t ZHTTPMessage::bodyFraming(const ZHTTPHeader* header, bool isRequest, int32_t statusCode, bool answersHEAD,
                                  Framing* framing, int64_t* length) {
  const ZSmartPtr<ZString> codings = header->valueForField(transferEncodingName().get());
  const ZSmartPtr<ZString> value = header->valueForField(contentLengthName().get());
  const std::string_view codingsText = textOf(codings);
  LengthField announced;
  announced.present = static_cast<bool>(value);
  if (value) announced.parsed = value->parseInt64(&announced.length, 10);
  return framingOf(codings ? &codingsText : nullptr, announced, isRequest, statusCode, answersHEAD, framing, length);
}

int32_t ZHTTPMessage::framingOf(const std::string_view* transferEncoding, const LengthField& contentLength,
                                bool isRequest, int32_t statusCode, bool answersHEAD, Framing* framing,
                                int64_t* length) {
  *framing = Framing::kNone;
  *length = -1;
  // These answers end with their head whatever length or coding their fields
  // announce; reading on would wait for bytes that never come, or take the
  // next answer's for this one's body.
  if (!isRequest && (answersHEAD || isBodilessStatus(statusCode))) return kZResultOK;
  if (transferEncoding) {
    // A transfer coding outranks any Content-Length, which a message carrying
    // both must not be trusted for.
    if (endsWithChunked(*transferEncoding)) {
      *framing = Framing::kChunked;
      return kZResultOK;
    }
    // A request's body length must be known; a response's runs to the close.
    if (isRequest) return kZResultFail;
    *framing = Framing::kUntilClose;
    return kZResultOK;
  }
  if (contentLength.present) {
    const int64_t announced = contentLength.length;
    const int32_t parsed = contentLength.parsed;
    if (parsed == kZResultOverflow) return kZResultHTTPLengthOutOfRange;
    if (parsed != kZResultOK) return kZResultFail;
    if (announced < 0 || announced > kMaximumBodyLength) return kZResultHTTPLengthOutOfRange;
    *framing = Framing::kLength;
    *length = announced;
    return kZResultOK;
  }
  if (!isRequest) *framing = Framing::kUntilClose;
  return kZResultOK;
}

ZHTTPMessage::ContentCoding ZHTTPMessage::contentCoding(const ZHTTPHeader* header) {
  ZSmartPtr<ZString> value = header ? header->valueForField(contentEncodingName().get()) : nullptr;
  const char* text = value ? value->utf8String() : nullptr;
  if (!text) return ContentCoding::kIdentity;
  // Identity codings in a list change nothing; one real coding is decoded,
  // two or more are passed on as they came.
  ContentCoding coding = ContentCoding::kIdentity;
  std::string_view list(text);
  while (true) {
    const size_t comma = list.find(',');
    const ContentCoding named = codingNamed(trimmed(list.substr(0, comma)));
    if (named != ContentCoding::kIdentity) {
      if (coding != ContentCoding::kIdentity) return ContentCoding::kOther;
      coding = named;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return coding;
}

int32_t ZHTTPMessage::finishHead() {
  m_state = State::kBody;
  m_sectionLength = 0;
  const std::string_view codings = m_receivedTransferEncoding.value;
  LengthField announced;
  announced.present = m_receivedContentLength.present;
  if (announced.present) announced.parsed = parseInteger(m_receivedContentLength.value, &announced.length);
  const int32_t decided = framingOf(m_receivedTransferEncoding.present ? &codings : nullptr, announced, isRequest(),
                                    m_statusCode, m_answersHEAD, &m_framing, &m_contentLength);
  if (decided < 0) return decided;
  switch (m_framing) {
    case Framing::kNone: complete(); break;
    case Framing::kChunked: m_chunks = ZHTTPChunkDecoder(); break;
    case Framing::kLength: m_bodyRemaining = m_contentLength; break;
    case Framing::kUntilClose: break;
  }
  return kZResultOK;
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
    if (hideSecrets) {
      head->appendUTF8String(withSecretQueryValuesHidden(zUTF8(m_requestTarget.get())).c_str());
    } else {
      head->appendString(m_requestTarget.get());
    }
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
  ZSmartPtr<ZMutableData> bytes =
      ZMutableData::createWithCapacity(headBytes->length() + (m_body ? m_body->length() : 0));
  bytes->appendData(headBytes.get());
  if (m_body) bytes->appendData(m_body.get());
  return bytes;
}

int32_t ZHTTPMessage::readFromStreamUntil(ZInputStream* stream, bool headOnly, double deadline) {
  if (!stream) return kZResultFail;
  if (auto* buffered = zCastBorrowed<ZBufferedInputStream>(stream)) {
    return readFromBufferUntil(buffered, headOnly, deadline);
  }
  while (headOnly ? !isHeadComplete() : !isComplete()) {
    uint8_t byte = 0;
    uint64_t count = 0;
    const int32_t read =
        deadline < 0 ? stream->readFully(&byte, 1, &count) : stream->readFullyBefore(deadline, &byte, 1, &count);
    if (read == kZResultEndOfStream && count == 0) return appendEndOfStream() == 0 ? 0 : read;
    if (read < 0) return read;
    if (const int32_t fed = appendBytes(&byte, 1, nullptr, false); fed < 0) return fed;
  }
  return 0;
}

int32_t ZHTTPMessage::readFromBufferUntil(ZBufferedInputStream* stream, bool headOnly, double deadline) {
  while (headOnly ? !isHeadComplete() : !isComplete()) {
    const int32_t filled = stream->fill(deadline);
    if (filled == kZResultEndOfStream) return appendEndOfStream() == 0 ? 0 : filled;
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

int32_t ZHTTPMessage::readHeadFromStream(ZInputStream* stream) {
  if (!stream) return kZResultFail;
  // A negative time-out waits without limit, and so does the head.
  const double limit = stream->timeout();
  return readHeadFromStream(stream, limit < 0 ? -1 : ZClock::monotonic()->now() + limit);
}

int32_t ZHTTPMessage::readHeadFromStream(ZInputStream* stream, double deadline) {
  return readFromStreamUntil(stream, true, deadline);
}

int32_t ZHTTPMessage::readFromStream(ZInputStream* stream) { return readFromStreamUntil(stream, false, -1); }

ZSmartPtr<ZString> ZHTTPMessage::description() const {
  if (ZSmartPtr<ZMutableString> head = headString(true)) return head;
  return ZString::createWithUTF8String(kClassName);
}

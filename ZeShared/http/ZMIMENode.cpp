#include "http/ZMIMENode.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/ZRandom.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr size_t kBoundaryLength = 8;

std::string_view view(const ZData* data) {
  if (!data || data->length() == 0) return {};
  return {reinterpret_cast<const char*>(data->bytes()), static_cast<size_t>(data->length())};
}

std::string_view view(const ZString* string) {
  if (!string) return {};
  const char* utf8 = string->utf8String();
  return utf8 ? std::string_view(utf8) : std::string_view();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view piece) {
  while (!piece.empty() && isBlank(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && isBlank(piece.back())) piece.remove_suffix(1);
  return piece;
}

ZSmartPtr<ZString> stringOf(std::string_view bytes, ZStringEncoding encoding) {
  return ZString::createWithBytes(bytes.data(), bytes.size(), encoding);
}

// A quoted parameter value as browsers write it: the characters that would
// end the quotes or the header line become percent escapes.
void appendEscaped(std::string& out, std::string_view value) {
  for (char c : value) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
}

std::string randomBoundary() {
  std::string boundary;
  while (boundary.size() < kBoundaryLength) {
    uint8_t bytes[kBoundaryLength * 2];
    // The kernel's generator does not fail once the system runs; should it,
    // the collision check below still keeps the body well-formed.
    if (zRandomBytes(bytes, sizeof bytes) != 0) {
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(zRandom());
    }
    for (uint8_t byte : bytes) {
      // 250 is the largest multiple of 25 below 256: no letter is likelier.
      if (byte < 250 && boundary.size() < kBoundaryLength) boundary += static_cast<char>('a' + byte % 25);
    }
  }
  return boundary;
}

bool anyPartContains(const ZArray* parts, std::string_view needle) {
  for (uint64_t i = 0; i < parts->count(); ++i) {
    if (view(parts->objectAtIndexAs<ZMIMENode>(i)->data().get()).find(needle) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

ZMIMENode::ZMIMENode() : m_headers(ZMutableDictionary::create()) {}

ZSmartPtr<ZMIMENode> ZMIMENode::create() { return ZSmartPtr<ZMIMENode>(new ZMIMENode()); }

ZSmartPtr<ZMIMENode> ZMIMENode::createTextPart(const ZString* name, const ZString* text) {
  ZSmartPtr<ZMIMENode> part = create();
  part->setData(text ? text->dataUsingEncoding(kZStringEncodingUTF8).get() : nullptr);
  part->setContentType(zString("text/plain; charset=utf-8").get());
  part->setName(name);
  return part;
}

void ZMIMENode::setData(const ZData* data) {
  m_data.reset(const_cast<ZData*>(data));
  m_name = dispositionParameter(zString("name").get());
  m_filename = dispositionParameter(zString("filename").get());
}

void ZMIMENode::setContentType(const ZString* type) {
  m_headers->setOrRemoveObjectForKey(const_cast<ZString*>(type), zString("content-type").get());
}

ZSmartPtr<ZString> ZMIMENode::contentType() const { return m_headers->stringForKey(zString("content-type").get()); }

ZSmartPtr<ZString> ZMIMENode::dispositionParameter(const ZString* key) const {
  ZSmartPtr<ZString> disposition = m_headers->stringForKey(zString("content-disposition").get());
  if (!disposition || !key) return nullptr;
  const std::string_view wanted = view(key);
  std::string_view rest = view(disposition.get());
  while (true) {
    const size_t semicolon = rest.find(';');
    const std::string_view piece = trimmed(rest.substr(0, semicolon));
    if (piece.starts_with(wanted)) {
      // The two characters after the key stand for '=' and the opening quote,
      // the last one for the closing quote.
      if (piece.size() < wanted.size() + 3) return nullptr;
      return stringOf(piece.substr(wanted.size() + 2, piece.size() - wanted.size() - 3), kZStringEncodingUTF8);
    }
    if (semicolon == std::string_view::npos) return nullptr;
    rest.remove_prefix(semicolon + 1);
  }
}

bool ZMIMENode::parseHeaders(const ZString* headerText) {
  std::string_view rest = view(headerText);
  while (true) {
    const size_t lineEnd = rest.find(kCRLF);
    if (lineEnd == std::string_view::npos) return false;
    const std::string_view line = rest.substr(0, lineEnd);
    rest.remove_prefix(lineEnd + kCRLF.size());
    if (line.empty()) return true;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    ZSmartPtr<ZString> name = stringOf(line.substr(0, colon), kZStringEncodingUTF8);
    ZSmartPtr<ZString> value = stringOf(trimmed(line.substr(colon + 1)), kZStringEncodingUTF8);
    if (!name || !value) return false;
    m_headers->setObjectForKey(value.get(), name->lowercaseString().get());
  }
}

ZSmartPtr<ZMutableData> ZMIMENode::serializeMultipart(const ZArray* parts, ZSmartPtr<ZString>* boundary) {
  const uint64_t count = parts ? parts->count() : 0;
  std::string chosen = randomBoundary();
  while (count && anyPartContains(parts, chosen)) chosen = randomBoundary();

  ZSmartPtr<ZMutableData> body = ZMutableData::create();
  std::string head;
  for (uint64_t i = 0; i < count; ++i) {
    ZSmartPtr<ZMIMENode> part = parts->objectAtIndexAs<ZMIMENode>(i);
    head.clear();
    if (i > 0) head += kCRLF;
    head += "--" + chosen + "\r\n";
    head += "Content-Disposition: form-data; name=\"";
    appendEscaped(head, view(part->m_name.get()));
    if (part->m_filename) {
      head += "\"; filename=\"";
      appendEscaped(head, view(part->m_filename.get()));
    }
    head += "\"\r\nContent-Type: ";
    head += view(part->contentType().get());
    head += "\r\n\r\n";
    body->appendBytes(head.data(), head.size());
    if (part->m_data) body->appendData(part->m_data.get());
  }
  const std::string closing = "\r\n--" + chosen + "--\r\n\r\n";
  body->appendBytes(closing.data(), closing.size());
  if (boundary) *boundary = zString(chosen.c_str());
  return body;
}

ZSmartPtr<ZMutableArray> ZMIMENode::parseMultipart(const ZData* data, const ZString* boundary) {
  if (!boundary) return nullptr;
  ZSmartPtr<ZData> boundaryBytes = boundary->dataUsingEncoding(kZStringEncodingASCII);
  if (!boundaryBytes) return nullptr;
  const std::string dash = "--" + std::string(view(boundaryBytes.get()));
  const std::string delimiter = std::string(kCRLF) + dash;
  const std::string_view body = view(data);
  if (body.substr(0, dash.size()) != dash) return nullptr;

  ZSmartPtr<ZMutableArray> parts = ZMutableArray::create();
  size_t p = dash.size();
  while (true) {
    const size_t next = body.find(delimiter, p);
    if (next == std::string_view::npos) return nullptr;
    const size_t headerEnd = body.find(kHeaderEnd, p);
    if (headerEnd == std::string_view::npos || headerEnd > next) return nullptr;
    // The line end after the boundary line is skipped. A part with neither
    // headers nor content ("--B" CR LF CR LF "--B") has its header end
    // overlapping the next delimiter; its block and content are then empty.
    const size_t blockStart = std::min(p + kCRLF.size(), headerEnd + kHeaderEnd.size());
    const size_t contentStart = std::min(headerEnd + kHeaderEnd.size(), next);
    // Read as UTF-8, not only ASCII: names are written as UTF-8, and a
    // stricter reader could not read back a non-English field or file name.
    ZSmartPtr<ZString> block =
        stringOf(body.substr(blockStart, headerEnd + kHeaderEnd.size() - blockStart), kZStringEncodingUTF8);
    if (!block) return nullptr;
    ZSmartPtr<ZMIMENode> part = create();
    part->parseHeaders(block.get());
    part->setData(ZData::createWithBytes(body.data() + contentStart, next - contentStart).get());
    parts->addObject(part);

    const size_t after = next + delimiter.size();
    if (body.substr(after, 4) == "--\r\n") return parts;
    p = after;
  }
}

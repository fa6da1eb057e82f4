#include "http/ZHTTPRedirect.h"

#include <strings.h>

#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"

namespace {

bool isScheme(const ZURL* url, const char* scheme) {
  return strcasecmp(zUTF8(url->scheme().get()).c_str(), scheme) == 0;
}

bool sameOrigin(const ZURL* a, const ZURL* b) {
  auto same = [](const ZString* x, const ZString* y) {
    return ZString::compareObjects(x, y, kZStringCaseInsensitive) == 0;
  };
  const int64_t portA = a->port() ? a->port()->longLongValue() : -1;
  const int64_t portB = b->port() ? b->port()->longLongValue() : -1;
  return same(a->scheme().get(), b->scheme().get()) && same(a->host().get(), b->host().get()) && portA == portB;
}

// RFC 3986 section 5.2.4 on an absolute path.
std::string withoutDotSegments(const std::string& path) {
  std::vector<std::string> kept;
  size_t start = 1;
  bool directory = false;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    directory = segment == "." || segment == "..";
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (segment != ".") {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& segment : kept) result += "/" + segment;
  if (directory || result.empty()) result += "/";
  return result;
}

}  // namespace

ZSmartPtr<ZURL> ZHTTPRedirect::resolveLocation(const ZURL* base, const ZString* location) {
  if (!base || !location) return nullptr;
  const std::string reference = zUTF8(location);
  // The empty reference names the document itself.
  if (reference.empty()) return ZSmartPtr<ZURL>(const_cast<ZURL*>(base));
  // A scheme first ("http:", "https:", ...) makes it absolute.
  const size_t colon = reference.find(':');
  if (colon != std::string::npos && reference.find_first_of("/?#") > colon) return ZURL::createWithString(location);

  const std::string scheme = zUTF8(base->scheme().get());
  if (reference.rfind("//", 0) == 0) return ZURL::createWithString(zString(scheme + ":" + reference).get());

  // The path of the reference, then its query and fragment as written.
  const size_t split = reference.find_first_of("?#");
  std::string path = reference.substr(0, split);
  std::string rest = split == std::string::npos ? "" : reference.substr(split);
  const std::string basePath = zUTF8(base->rawPath().get());
  if (path.empty()) {
    path = basePath.empty() ? "/" : basePath;
    // A fragment alone keeps the base's query too.
    if (!rest.empty() && rest[0] == '#' && base->query()) rest = "?" + zUTF8(base->query().get()) + rest;
  } else if (path[0] != '/') {
    const size_t slash = basePath.rfind('/');
    path = (slash == std::string::npos ? "/" : basePath.substr(0, slash + 1)) + path;
  }
  const std::string authority = zUTF8(ZHTTPRequest::hostValue(base).get());
  return ZURL::createWithString(zString(scheme + "://" + authority + withoutDotSegments(path) + rest).get());
}

int32_t ZHTTPRedirect::follow(const ZHTTPRequest* current, const ZURL* target, int32_t status, int32_t followed,
                              ZSmartPtr<ZHTTPRequest>* next) {
  next->reset();
  if (followed >= kMaximumRedirects) return kZResultHTTPTooManyRedirects;
  const ZURL* from = current->url().get();
  if (!target->host() || !(isScheme(target, "https") || isScheme(target, "http"))) return kZResultFail;
  if (isScheme(from, "https") && !isScheme(target, "https")) return kZResultFail;

  const bool toGet = status == 303;
  const bool crossOrigin = !sameOrigin(from, target);
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  if (ZSmartPtr<ZHTTPHeader> old = current->header()) {
    ZSmartPtr<ZArray> names = old->names();
    for (uint64_t index = 0; index < names->count(); ++index) {
      const auto* name = zCastBorrowed<ZString>(names->objectAtIndexNoRetain(index));
      const std::string field = zUTF8(name);
      if (crossOrigin &&
          (strcasecmp(field.c_str(), "authorization") == 0 || strcasecmp(field.c_str(), "cookie") == 0)) {
        continue;
      }
      if (toGet &&
          (strcasecmp(field.c_str(), "content-type") == 0 || strcasecmp(field.c_str(), "content-length") == 0)) {
        continue;
      }
      header->setField(name, old->valueForField(name).get());
    }
  }
  *next = ZMutableHTTPRequest::createWithParts(
      target, toGet ? zString("GET").get() : current->method().get(), current->version().get(), header.get(),
      toGet ? nullptr : current->body().get(), toGet ? nullptr : current->formParts().get());
  return 0;
}

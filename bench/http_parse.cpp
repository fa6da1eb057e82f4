// Parsing 100,000 typical response heads with ZHTTPMessage against, in one
// run:
// - http-parser (Node's C parser, Debian's libhttp-parser) building the same
//   header map, a ZHTTPHeader of ZStrings, from its callbacks: the reference
//   for a parser that produces what ZHTTPMessage produces;
// - a minimal hand-written parse that splits the status line and the header
//   lines into string views and reads Content-Length, with none of the checks,
//   objects or incremental feeding: the floor for taking a head apart.

#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPHeader.h"
#include "http/ZHTTPMessage.h"

namespace {

constexpr int kHeads = 100000;

const std::vector<std::string>& heads() {
  static const std::vector<std::string> all = [] {
    const char* const kTemplates[] = {
        "HTTP/1.1 200 OK\r\nServer: nginx/1.22.1\r\nDate: Thu, 17 Dec 2026 12:00:00 GMT\r\n"
        "Content-Type: application/json\r\nContent-Length: %d\r\nConnection: keep-alive\r\n"
        "Cache-Control: no-cache\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: https://cloud.example.com/login?next=%%2F\r\nContent-Length: %d\r\n"
        "Set-Cookie: sessionid=abcdef0123456789; Path=/; HttpOnly\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "X-Request-Id: %d\r\nVary: Accept-Encoding\r\n\r\n",
    };
    std::vector<std::string> made;
    made.reserve(kHeads);
    char buffer[512];
    for (int i = 0; i < kHeads; ++i) {
      std::snprintf(buffer, sizeof buffer, kTemplates[i % 3], i);
      made.emplace_back(buffer);
    }
    return made;
  }();
  return all;
}

void BM_ZHTTPMessage(benchmark::State& state) {
  const std::vector<std::string>& all = heads();
  for (auto _ : state) {
    int64_t statuses = 0;
    for (const std::string& head : all) {
      ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
      message->appendBytes(head.data(), head.size(), nullptr, true);
      statuses += message->statusCode();
    }
    benchmark::DoNotOptimize(statuses);
  }
  state.SetItemsProcessed(state.iterations() * kHeads);
}

// The header map built from http-parser's callbacks. A name or value may come
// in several calls; a field is complete when the next name or the end of the
// head begins.
struct ReferenceHead {
  ZSmartPtr<ZHTTPHeader> header;
  std::string name, value;
  bool inValue = false;

  void flushField() {
    if (inValue) header->addField(zString(name).get(), zString(value).get());
    name.clear();
    value.clear();
    inValue = false;
  }
};

const http_parser_settings& referenceSettings() {
  static const http_parser_settings settings = [] {
    http_parser_settings made{};
    made.on_header_field = [](http_parser* parser, const char* at, size_t length) {
      auto* head = static_cast<ReferenceHead*>(parser->data);
      if (head->inValue) head->flushField();
      head->name.append(at, length);
      return 0;
    };
    made.on_header_value = [](http_parser* parser, const char* at, size_t length) {
      auto* head = static_cast<ReferenceHead*>(parser->data);
      head->inValue = true;
      head->value.append(at, length);
      return 0;
    };
    // The head is all that is parsed: no body follows.
    made.on_headers_complete = [](http_parser* parser) {
      static_cast<ReferenceHead*>(parser->data)->flushField();
      return 1;
    };
    return made;
  }();
  return settings;
}

void BM_HTTPParserWithHeaderMap(benchmark::State& state) {
  const std::vector<std::string>& all = heads();
  ReferenceHead head;
  for (auto _ : state) {
    int64_t statuses = 0;
    for (const std::string& text : all) {
      http_parser parser;
      http_parser_init(&parser, HTTP_RESPONSE);
      parser.data = &head;
      head.header = ZHTTPHeader::create();
      http_parser_execute(&parser, &referenceSettings(), text.data(), text.size());
      if (HTTP_PARSER_ERRNO(&parser) == HPE_OK) statuses += parser.status_code;
    }
    benchmark::DoNotOptimize(statuses);
  }
  state.SetItemsProcessed(state.iterations() * kHeads);
}

struct MinimalHead {
  std::string_view version, reason;
  int status = 0;
  int64_t contentLength = -1;
  std::vector<std::pair<std::string_view, std::string_view>> fields;
};

bool parseMinimal(std::string_view text, MinimalHead* head) {
  head->fields.clear();
  size_t end = text.find("\r\n");
  if (end == std::string_view::npos) return false;
  const std::string_view start = text.substr(0, end);
  const size_t first = start.find(' ');
  const size_t second = start.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  head->version = start.substr(0, first);
  std::from_chars(start.data() + first + 1, start.data() + second, head->status);
  head->reason = start.substr(second + 1);
  size_t at = end + 2;
  while ((end = text.find("\r\n", at)) != std::string_view::npos && end != at) {
    const std::string_view line = text.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    head->fields.emplace_back(line.substr(0, colon), value);
    if (line.substr(0, colon) == "Content-Length")
      std::from_chars(value.data(), value.data() + value.size(), head->contentLength);
    at = end + 2;
  }
  return end == at;
}

void BM_HandWritten(benchmark::State& state) {
  const std::vector<std::string>& all = heads();
  MinimalHead head;
  for (auto _ : state) {
    int64_t statuses = 0;
    for (const std::string& text : all) {
      if (parseMinimal(text, &head)) statuses += head.status;
    }
    benchmark::DoNotOptimize(statuses);
  }
  state.SetItemsProcessed(state.iterations() * kHeads);
}

BENCHMARK(BM_ZHTTPMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTTPParserWithHeaderMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWritten)->Unit(benchmark::kMillisecond);

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HTTPTestSupport.h"
#include "http/ZMIMENode.h"

namespace {

using http_test::bytes;
using http_test::data;
using http_test::text;

struct Written {
  std::string body;
  std::string boundary;
};

Written write(const std::vector<ZSmartPtr<ZMIMENode>>& parts) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const auto& part : parts) list->addObject(part);
  ZSmartPtr<ZString> boundary;
  ZSmartPtr<ZMutableData> body = ZMIMENode::serializeMultipart(list.get(), &boundary);
  return {bytes(body.get()), text(boundary.get())};
}

ZSmartPtr<ZMutableArray> parse(const std::string& body, const std::string& boundary) {
  return ZMIMENode::parseMultipart(data(body).get(), zString(boundary.c_str()).get());
}

// A part as a server would have sent it, to get one with a file name.
ZSmartPtr<ZMIMENode> filePart(const char* name, const char* filename, const char* type, const std::string& content) {
  const std::string body = std::string("--B\r\nContent-Disposition: form-data; name=\"") + name + "\"; filename=\"" +
                           filename + "\"\r\nContent-Type: " + type + "\r\n\r\n" + content + "\r\n--B--\r\n";
  ZSmartPtr<ZMutableArray> parts = parse(body, "B");
  return parts && parts->count() == 1 ? parts->objectAtIndexAs<ZMIMENode>(0) : nullptr;
}

TEST(ZMIMENodeTest, WritesPartsByteForByte) {
  ZSmartPtr<ZMIMENode> file = filePart("upload", "a.txt", "text/plain", "abc");
  ASSERT_TRUE(file);
  struct Case {
    std::vector<ZSmartPtr<ZMIMENode>> parts;
    std::string body;  // "{B}" stands for the boundary
  };
  const Case cases[] = {
      {{ZMIMENode::createTextPart(zString("email").get(), zString("x").get()),
        ZMIMENode::createTextPart(zString("note").get(), zString("h\xC3\xA9").get())},
       "--{B}\r\nContent-Disposition: form-data; name=\"email\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
       "x\r\n--{B}\r\nContent-Disposition: form-data; name=\"note\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
       "h\xC3\xA9\r\n--{B}--\r\n\r\n"},
      {{file, ZMIMENode::create()},
       "--{B}\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"a.txt\"\r\nContent-Type: "
       "text/plain\r\n\r\n"
       "abc\r\n--{B}\r\nContent-Disposition: form-data; name=\"\"\r\nContent-Type: \r\n\r\n\r\n--{B}--\r\n\r\n"},
      {{}, "\r\n--{B}--\r\n\r\n"},
  };
  for (const Case& c : cases) {
    const Written written = write(c.parts);
    std::string expected = c.body;
    for (size_t at = expected.find("{B}"); at != std::string::npos; at = expected.find("{B}", at))
      expected.replace(at, 3, written.boundary);
    EXPECT_EQ(written.body, expected);
  }
}

TEST(ZMIMENodeTest, BoundariesAreFreshLettersNeverFoundInTheData) {
  // Data made of every letter the boundary can use, in many orders.
  std::string letters;
  for (int i = 0; i < 4096; ++i) letters += static_cast<char>('a' + (i * 7 + i / 25) % 25);
  ZSmartPtr<ZMIMENode> part = ZMIMENode::createTextPart(zString("f").get(), zString(letters.c_str()).get());
  std::string previous;
  for (int i = 0; i < 200; ++i) {
    const Written written = write({part});
    ASSERT_EQ(written.boundary.size(), 8u);
    for (char c : written.boundary) EXPECT_TRUE(c >= 'a' && c <= 'y') << written.boundary;
    EXPECT_EQ(letters.find(written.boundary), std::string::npos) << written.boundary;
    EXPECT_NE(written.boundary, previous);
    previous = written.boundary;
  }
}

TEST(ZMIMENodeTest, ReadsBackWhatItWrote) {
  const std::string binary("\0\r\n--\r\n\r\n\xFF", 10);
  const std::vector<ZSmartPtr<ZMIMENode>> parts = {
      ZMIMENode::createTextPart(zString("a").get(), zString("").get()),
      ZMIMENode::createTextPart(zString("b").get(), zString("line\r\n\r\nnext").get()),
      filePart("file", "r\xC3\xA9sum\xC3\xA9.bin", "application/octet-stream", binary),
      ZMIMENode::createTextPart(zString("c").get(), zString("--").get()),
  };
  for (const auto& part : parts) ASSERT_TRUE(part);
  const Written written = write(parts);
  ZSmartPtr<ZMutableArray> read = parse(written.body, written.boundary);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->count(), parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    ZSmartPtr<ZMIMENode> back = read->objectAtIndexAs<ZMIMENode>(i);
    EXPECT_EQ(bytes(back->data().get()), bytes(parts[i]->data().get())) << i;
    EXPECT_EQ(text(back->name().get()), text(parts[i]->name().get())) << i;
    EXPECT_EQ(text(back->filename().get()), text(parts[i]->filename().get())) << i;
    EXPECT_EQ(text(back->contentType().get()), text(parts[i]->contentType().get())) << i;
  }
  EXPECT_EQ(text(read->objectAtIndexAs<ZMIMENode>(2)->filename().get()), "r\xC3\xA9sum\xC3\xA9.bin");
}

TEST(ZMIMENodeTest, ParsesOrRefusesBodies) {
  const std::string part = "--B\r\nContent-Type: t\r\n\r\nx";
  struct Case {
    const char* what;
    std::string body;
    const char* boundary;
    int parts;  // -1: refused
  };
  const Case cases[] = {
      {"well formed", part + "\r\n--B--\r\n", "B", 1},
      {"epilogue ignored", part + "\r\n--B--\r\ntrailing bytes", "B", 1},
      {"two parts", part + "\r\n--B\r\n\r\ny\r\n--B--\r\n", "B", 2},
      {"preamble", " " + part + "\r\n--B--\r\n", "B", -1},
      {"closing without CR LF", part + "\r\n--B--", "B", -1},
      {"no closing delimiter", part, "B", -1},
      {"no header end", "--B\r\nContent-Type: t\r\n--B--\r\n", "B", -1},
      {"header end after the next delimiter", "--B\r\nA: b\r\n--B\r\n\r\nx\r\n--B--\r\n", "B", -1},
      {"header block in UTF-8", "--B\r\nA: \xC3\xA9\r\n\r\nx\r\n--B--\r\n", "B", 1},
      {"header block not UTF-8", "--B\r\nA: \xFF\r\n\r\nx\r\n--B--\r\n", "B", -1},
      {"boundary not ASCII", "--\xC3\xA9\r\n\r\nx\r\n--\xC3\xA9--\r\n", "\xC3\xA9", -1},
      {"wrong boundary", part + "\r\n--B--\r\n", "C", -1},
      {"empty body", "", "B", -1},
      // Header end and next delimiter share their CR LF: no headers, no content.
      {"part of nothing", "--B\r\n\r\n--B--\r\n", "B", 1},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZMutableArray> parts = parse(c.body, c.boundary);
    if (c.parts < 0) {
      EXPECT_FALSE(parts) << c.what;
    } else {
      ASSERT_TRUE(parts) << c.what;
      EXPECT_EQ(parts->count(), static_cast<uint64_t>(c.parts)) << c.what;
    }
  }
  ZSmartPtr<ZMutableArray> nothing = parse("--B\r\n\r\n--B--\r\n", "B");
  ASSERT_TRUE(nothing);
  EXPECT_EQ(bytes(nothing->objectAtIndexAs<ZMIMENode>(0)->data().get()), "");
}

TEST(ZMIMENodeTest, ReadsPartHeaders) {
  ZSmartPtr<ZMutableArray> parts = parse(
      "--B\r\nContent-Type:  text/plain \r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nx\r\n"
      "--B\r\nContent-Type: a\r\nno colon here\r\nContent-Disposition: form-data; name=\"m\"\r\n\r\ny\r\n--B--\r\n",
      "B");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->count(), 2u);
  ZSmartPtr<ZMIMENode> first = parts->objectAtIndexAs<ZMIMENode>(0);
  EXPECT_EQ(text(first->contentType().get()), "text/plain");
  EXPECT_EQ(text(first->name().get()), "n");
  // Reading stopped at the line without ":"; the fields before it stay.
  ZSmartPtr<ZMIMENode> second = parts->objectAtIndexAs<ZMIMENode>(1);
  EXPECT_EQ(text(second->contentType().get()), "a");
  EXPECT_FALSE(second->name());
  EXPECT_EQ(bytes(second->data().get()), "y");

  struct Case {
    const char* headers;
    bool ended;
  };
  const Case cases[] = {
      {"A: b\r\n\r\n", true}, {"A: b\r\n", false}, {"A b\r\n\r\n", false}, {"\r\n", true}, {"", false}};
  for (const Case& c : cases)
    EXPECT_EQ(ZMIMENode::create()->parseHeaders(zString(c.headers).get()), c.ended) << c.headers;
}

TEST(ZMIMENodeTest, ReadsDispositionParameters) {
  struct Case {
    const char* disposition;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"form-data; name=\"n\"; filename=\"f.txt\"", "name", "n"},
      {"form-data; name=\"n\"; filename=\"f.txt\"", "filename", "f.txt"},
      {"form-data;name=\"n\"", "name", "n"},
      {"form-data; Name=\"n\"", "name", "<null>"},
      {"form-data; name=\"\"", "name", ""},
      {"form-data; name=\"n\"", "filename", "<null>"},
      {"form-data; na", "name", "<null>"},
      // Parameters are cut at every ";", quoted or not.
      {"form-data; name=\"a;b\"", "name", ""},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZMutableArray> parts =
        parse(std::string("--B\r\nContent-Disposition: ") + c.disposition + "\r\n\r\nx\r\n--B--\r\n", "B");
    ASSERT_TRUE(parts) << c.disposition;
    ZSmartPtr<ZMIMENode> part = parts->objectAtIndexAs<ZMIMENode>(0);
    EXPECT_EQ(text(part->dispositionParameter(zString(c.key).get()).get()), c.value) << c.disposition << " " << c.key;
  }
}

TEST(ZMIMENodeTest, SetDataTakesTheNameFromTheDisposition) {
  ZSmartPtr<ZMIMENode> built = ZMIMENode::create();
  built->setName(zString("n").get());
  built->setData(data("x").get());
  EXPECT_FALSE(built->name());

  ZSmartPtr<ZMIMENode> file = filePart("n", "f", "t", "x");
  ASSERT_TRUE(file);
  file->setName(zString("other").get());
  file->setData(data("y").get());
  EXPECT_EQ(text(file->name().get()), "n");
  EXPECT_EQ(text(file->filename().get()), "f");
}

TEST(ZMIMENodeTest, EscapesQuotesAndLineEndsInNames) {
  struct Case {
    const char* name;
    const char* written;
  };
  const Case cases[] = {
      {"a\"b", "a%22b"},          {"a\rb", "a%0Db"},
      {"a\nb", "a%0Ab"},          {"x\"\r\nContent-Type: evil\r\n\r\n", "x%22%0D%0AContent-Type: evil%0D%0A%0D%0A"},
      {"plain %22", "plain %22"},
  };
  for (const Case& c : cases) {
    const Written written = write({ZMIMENode::createTextPart(zString(c.name).get(), zString("v").get())});
    EXPECT_NE(written.body.find(std::string("name=\"") + c.written + "\"\r\nContent-Type: text/plain"),
              std::string::npos)
        << written.body;
    ZSmartPtr<ZMutableArray> read = parse(written.body, written.boundary);
    ASSERT_TRUE(read) << c.written;
    ASSERT_EQ(read->count(), 1u);
    EXPECT_EQ(text(read->objectAtIndexAs<ZMIMENode>(0)->name().get()), c.written);
    EXPECT_EQ(text(read->objectAtIndexAs<ZMIMENode>(0)->contentType().get()), "text/plain; charset=utf-8");
  }
  // A file name read from a body may hold a quote; writing it escapes it.
  ZSmartPtr<ZMutableArray> tricky =
      parse("--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a\"b\"\r\n\r\nx\r\n--B--\r\n", "B");
  ASSERT_TRUE(tricky);
  EXPECT_NE(write({tricky->objectAtIndexAs<ZMIMENode>(0)}).body.find("filename=\"a%22b\"\r\n"), std::string::npos);
}

// Python's email parser must see the same parts, names, file names, types
// and bytes as we wrote.
constexpr char kReadWithEmail[] = R"PY(
import email, email.policy, json, sys
folder = sys.argv[1]
head = open(folder + "/boundary").read()
raw = open(folder + "/body", "rb").read()
message = email.message_from_bytes(
    b"Content-Type: multipart/form-data; boundary=" + head.encode() + b"\r\n\r\n" + raw,
    policy=email.policy.HTTP)
if message.defects:
    sys.exit("defects: %r" % message.defects)
out = []
for part in message.iter_parts():
    out.append({
        "name": part.get_param("name", header="content-disposition"),
        "filename": part.get_param("filename", header="content-disposition"),
        "type": part.get_content_type(),
        "data": part.get_payload(decode=True).hex(),
    })
json.dump(out, open(folder + "/parts.json", "w"), sort_keys=True)
)PY";

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string quoted(const char* value) { return value ? std::string("\"") + value + "\"" : "null"; }

TEST(ZMIMENodeTest, PythonEmailParserReadsWhatWeWrite) {
  char pattern[] = "/tmp/zmime-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  const std::string binary("\0\x01\r\n--not a boundary\r\n\xFF", 22);
  ZSmartPtr<ZMIMENode> file = filePart("upload", "a b.bin", "application/octet-stream", binary);
  ASSERT_TRUE(file);
  const Written written =
      write({ZMIMENode::createTextPart(zString("email").get(), zString("x@example.org").get()),
             ZMIMENode::createTextPart(zString("say \"hi\"\r\nnow").get(), zString("line\r\n").get()), file});
  std::ofstream(folder / "body", std::ios::binary) << written.body;
  std::ofstream(folder / "boundary") << written.boundary;
  std::ofstream(folder / "check.py") << kReadWithEmail;
  const std::string command = "python3 " + (folder / "check.py").string() + " " + folder.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream result(folder / "parts.json");
  const std::string json((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
  auto entry = [](const std::string& data, const char* filename, const char* name, const char* type) {
    return "{\"data\": \"" + hex(data) + "\", \"filename\": " + quoted(filename) + ", \"name\": " + quoted(name) +
           ", \"type\": \"" + type + "\"}";
  };
  EXPECT_EQ(json, "[" + entry("x@example.org", nullptr, "email", "text/plain") + ", " +
                      entry("line\r\n", nullptr, "say %22hi%22%0D%0Anow", "text/plain") + ", " +
                      entry(binary, "a b.bin", "upload", "application/octet-stream") + "]");
  std::filesystem::remove_all(folder);
}

}  // namespace

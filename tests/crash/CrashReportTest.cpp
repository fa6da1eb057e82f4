// The report's bytes, the images and the settings, in the test process; the
// crashes themselves are in CrashReporterProcessTest.cpp.

#include <gtest/gtest.h>
#include <signal.h>

#include <exception>
#include <string>
#include <vector>

#include "app/crash/CYCrashReport.h"
#include "app/crash/CYCrashReporter.h"
#include "app/crash/CYCrashUploader.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"

namespace {

TEST(CrashReport, ReportTextHasItsSectionsInOrder) {
  CYCrashIdentity identity{"com.calyra.Calyra", "0.1.0", "iPad", "0B1E-UUID", "17.0"};
  EXPECT_EQ(CYCrashReport::reportText(identity, "SIGNO 11\nframe\n", "0x1 - 0x2 /bin/x\n"),
            "Identifier:\tcom.calyra.Calyra\nVersion:\t0.1.0\nModel:\tiPad\nUUID:\t0B1E-UUID\nOS:\tiOS 17.0\n"
            "\n\nCrashed Thread:\n\nSIGNO 11\nframe\n\n"
            "\n\nBinary Images:\n\n0x1 - 0x2 /bin/x\n\n");
  EXPECT_EQ(CYCrashIdentity{}.deviceId, "unknown");
}

TEST(CrashReport, FormDataIsTheMultipartBodyOfTheFieldsInOrder) {
  EXPECT_EQ(CYCrashReport::formData({{"report", "r\n"}, {"product", "p"}}, "B"),
            "--B\r\nContent-Disposition: form-data; name=\"report\"\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "\r\nr\n\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"product\"\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "\r\np\r\n--B--\r\n");
  EXPECT_EQ(CYCrashReport::formData({}, "B"), "--B--\r\n");
  EXPECT_EQ(CYCrashReport::formData({{"a", "b"}}, ""), "");
}

// A value cannot close its part or open another one, wherever the
// delimiter stands in it.
TEST(CrashReport, AValueHoldingTheDelimiterCannotSplitTheForm) {
  const std::string body = CYCrashReport::formData({{"report", "--B\r\nx\r\n--B--\r\n"}, {"email", "e"}}, "B");
  EXPECT_EQ(body,
            "--B\r\nContent-Disposition: form-data; name=\"report\"\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "\r\n-- B\r\nx\r\n-- B--\r\n\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"email\"\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "\r\ne\r\n--B--\r\n");
}

TEST(CrashReport, RedactedReasonDropsURLSecretsAndSecretValues) {
  struct Case {
    const char* reason;
    const char* redacted;
  };
  for (const Case& c : {
           Case{"plain text stays", "plain text stays"},
           Case{"GET https://a:b@host:8443/p/q?x=1#f failed",
                "GET https://<redacted>@host:8443/p/q?<redacted>#<redacted> failed"},
           Case{"see http://host/path#frag.", "see http://host/path#<redacted>"},
           Case{"access_token=XYZ&count=3", "access_token=<redacted>&count=3"},
           Case{"Password=hunter2; user=bob", "Password=<redacted>; user=bob"},
           Case{"x-api-key=abc, sessionid=42)", "x-api-key=<redacted>, sessionid=<redacted>)"},
           Case{"token= spaced", "token= spaced"},
           Case{"count=3 mode=fast", "count=3 mode=fast"},
       }) {
    EXPECT_EQ(CYCrashReport::redactedReason(c.reason), c.redacted) << c.reason;
  }
}

TEST(CrashReport, RedactedReasonIsCutToTwoHundredCharactersBetweenSequences) {
  const std::string ascii(250, 'a');
  EXPECT_EQ(CYCrashReport::redactedReason(ascii), std::string(200, 'a'));
  std::string accented;
  for (int i = 0; i < 210; ++i) accented += "\xC3\xA9";
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(CYCrashReport::redactedReason(accented), expected);
  // A secret cut in half is still no secret.
  EXPECT_EQ(CYCrashReport::redactedReason(std::string(190, 'a') + " token=ABCDEFGHIJKL"),
            std::string(190, 'a') + " token=<redacted>");
}

TEST(CrashReport, ExceptionStackListsTheFramesUnderTheRedactedReason) {
  int here = 0;
  const std::string text =
      CYCrashReport::exceptionStack("std::runtime_error", "bad access_token=XYZ", {{&here, "frame_one"}});
  char address[32];
  std::snprintf(address, sizeof address, "%8p", static_cast<void*>(&here));
  EXPECT_EQ(text, std::string("exception std::runtime_error reason: bad access_token=<redacted>\ncall stack:\n") +
                      address + "\t\tframe_one\n");
}

TEST(CrashReport, ImagesAreListedInAscendingOrder) {
  EXPECT_EQ(CYCrashReport::imagesText({{0x2000, 0x2800, "/lib/b.so"}, {0x1000, 0x1400, "/bin/a"}}),
            "0x1000 - 0x1400 /bin/a\n0x2000 - 0x2800 /lib/b.so\n");
  EXPECT_EQ(CYCrashReport::imagesText({}), "");
}

void codeOfThisProgram() {}

TEST(CrashReport, LoadedImagesCoverTheExecutablesCode) {
  const auto text = reinterpret_cast<uintptr_t>(&codeOfThisProgram);
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  ASSERT_GT(length, 0);
  bool covered = false;
  for (const CYCrashImage& image : CYCrashReport::loadedImages()) {
    EXPECT_LE(image.start, image.end) << image.path;
    if (image.path == std::string(path, static_cast<size_t>(length))) covered = image.start <= text && text < image.end;
  }
  EXPECT_TRUE(covered);
}

TEST(CrashUploader, TakesOnlyAWholeMessage) {
  using namespace std::string_literals;
  struct Case {
    std::string message;
    bool whole;
    const char* stack;
    const char* images;
  };
  for (const Case& c : {Case{"", false, "", ""}, Case{"R"s, false, "", ""}, Case{"Rstack"s, false, "", ""},
                        Case{"Rstack\0"s, false, "", ""}, Case{"Xstack\0images\0"s, false, "", ""},
                        Case{"Rstack\0images\0"s, true, "stack", "images"}, Case{"R\0\0"s, true, "", ""},
                        Case{"Rs\0i\0x\0"s, false, "", ""}}) {
    std::string_view stack;
    std::string_view images;
    EXPECT_EQ(CYCrashUploader::parseMessage(c.message, &stack, &images), c.whole) << c.message;
    if (c.whole) {
      EXPECT_EQ(stack, c.stack);
      EXPECT_EQ(images, c.images);
    }
  }
}

// User defaults in memory.
class MemoryDefaults final : public ZUserDefaults {
 public:
  ZSmartPtr<ZObject> objectForKey(const ZString* key) override { return m_values->objectForKey(key); }
  int32_t addObjectIfAbsent(ZObject* value, const ZString* key, ZSmartPtr<ZObject>* stored) override {
    if (!m_values->objectForKey(key)) m_values->setObjectForKey(value, const_cast<ZString*>(key));
    if (stored) *stored = m_values->objectForKey(key);
    return 0;
  }
  int32_t setObjectForKey(ZObject* value, const ZString* key) override {
    m_values->setObjectForKey(value, const_cast<ZString*>(key));
    return 0;
  }
  ZSmartPtr<ZDictionary> dictionaryRepresentation() override { return m_values; }

 private:
  ZSmartPtr<ZMutableDictionary> m_values = ZMutableDictionary::create();
};

TEST(CrashReporterSettings, ComeFromTheUserDefaultsWithDefaults) {
  const CYCrashReporterSettings none = CYCrashReporterSettings::fromUserDefaults(nullptr);
  EXPECT_TRUE(none.enabled);
  EXPECT_EQ(none.endpoint, "crashes.calyra.invalid/epic-fail");

  ZSmartPtr<MemoryDefaults> defaults(new MemoryDefaults);
  defaults->setObjectForKey(zString("not a bool").get(), zString(CYCrashReporterSettings::kEnabledKey).get());
  EXPECT_TRUE(CYCrashReporterSettings::fromUserDefaults(defaults.get()).enabled);
  defaults->setObjectForKey(ZNumber::numberWithBool(false).get(), zString(CYCrashReporterSettings::kEnabledKey).get());
  defaults->setObjectForKey(zString("127.0.0.1:9/epic-fail").get(),
                            zString(CYCrashReporterSettings::kEndpointKey).get());
  const CYCrashReporterSettings stored = CYCrashReporterSettings::fromUserDefaults(defaults.get());
  EXPECT_FALSE(stored.enabled);
  EXPECT_EQ(stored.endpoint, "127.0.0.1:9/epic-fail");
}

// Switched off, or given an endpoint that is no host, the reporter changes
// no signal disposition and leaves std::terminate alone.
TEST(CrashReporterSettings, SwitchedOffOrWithoutAHostNothingIsInstalled) {
  struct Case {
    bool enabled;
    const char* endpoint;
    int32_t result;
  };
  for (const Case& c : {Case{false, "crashes.calyra.invalid/epic-fail", 0}, Case{true, "/epic-fail", kZResultFail},
                        Case{true, "user:secret@127.0.0.1/epic-fail", kZResultFail}}) {
    const std::terminate_handler terminateBefore = std::get_terminate();
    std::vector<struct sigaction> before;
    for (int signal : CYCrashReporter::crashSignals()) {
      struct sigaction current = {};
      sigaction(signal, nullptr, &current);
      before.push_back(current);
    }
    EXPECT_EQ(CYCrashReporter::install(CYCrashReporterSettings{c.enabled, c.endpoint}), c.result) << c.endpoint;
    EXPECT_EQ(std::get_terminate(), terminateBefore);
    size_t index = 0;
    for (int signal : CYCrashReporter::crashSignals()) {
      struct sigaction current = {};
      sigaction(signal, nullptr, &current);
      EXPECT_EQ(current.sa_handler, before[index++].sa_handler) << signal;
    }
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <thread>

#include "foundation/ZResult.h"

namespace {

struct CodeText {
  int32_t code;
  const char* text;
};

TEST(ZResultTest, EveryCodeHasItsShortText) {
  const CodeText table[] = {
      {0, "OK"},
      {-1, "Fail"},
      {-2, "Timeout"},
      {-3, "Cancelled"},
      {-4, "Overflow"},
      {-5, "Invalid arguments"},
      {-6, "Incomlete"},
      {-7, "Not implemented"},
      {-8, "No permission"},
      {-9, "Not found"},
      {-10, "Insufficient data"},
      {-100, "Socket: Address in use"},
      {-101, "Socket: In progress"},
      {-102, "Socket: Empty"},
      {-103, "EOF"},
      {-104, "Socket: connection refused"},
      {-105, "Socket: host unreachable"},
      {-106, "Socket: reset by peer"},
      {-107, "Socket: Host is down"},
      {-110, "Buffer full"},
      {-120, "Not ready"},
      {-130, "ZLib error"},
      {-131, "Zlib buf error"},
      {-500, "File: I/O error"},
      {-501, "File: access denied"},
      {-502, "File: busy"},
      {-503, "File: exists"},
      {-504, "File: readonlyfs"},
      {-505, "File: insufficient permissions"},
      {-506, "File: no such file or directory"},
      {-550, "Service: exists"},
      {-551, "Service: marked for delete"},
      {-552, "Service: does not exist"},
      {-553, "Service: already running"},
      {-605, "HTTP: no internet connection"},
      {-1000, "FB: unsupported color depth"},
      {-1001, "FB: invalid message format"},
      {-1002, "FB: decoder internal error"},
      {-1500, "RFBClient: address resolve error"},
      {-1501, "RFBClient: connection timeout error"},
      {-1502, "RFBClient: connection error"},
      {-2000, "RFBClient: protocol version string invalid"},
      {-2001, "RFBClient: protocol version unsupported"},
      {-2002, "RFBClient: management application is open"},
      {-2003, "RFBClient: extended security error"},
      {-2050, "RFBClient: auth failed"},
      {-2105, "SSH: failed"},
      {-2106, "SSH: negotiation failed"},
      {-2108, "SSH: authentication failed"},
      {-2111, "SSH: file not found"},
      {-10001, "GS: wrong machineuid"},
      {-10002, "GS: target is offline"},
      {-10003, "GS: no tunnels from server"},
      {-10008, "GS: wrong access code"},
      {-10055, "GS: no tunnels can be connected"},
      // Codes the error mapping gives that the message table lacks.
      {-14, "Bad file handle"},
      {-108, "Socket: not connected"},
      {-109, "Socket: connection lost"},
      {-111, "Socket: network is down"},
      {-112, "Socket: network unreachable"},
      {-507, "File: disk quota exceeded"},
      {-508, "File: too large"},
      {-509, "File: no space left on device"},
      // Numbers nobody uses, and codes of layers this program does not link.
      {1, "Unknown"},
      {-11, "Unknown"},
      {-2062, "Unknown"},
      {-3001, "Unknown"},
      {INT32_MIN, "Unknown"},
      {INT32_MAX, "Unknown"},
  };
  for (const CodeText& entry : table) {
    const char* text = zResultCodeMessage(entry.code);
    ASSERT_NE(text, nullptr) << entry.code;
    EXPECT_EQ(std::string(text), entry.text) << entry.code;
  }
}

TEST(ZResultTest, EveryCodeTheErrorMappingGivesHasAText) {
  for (int number = 0; number < 200; ++number) {
    const int32_t code = zResultFromErrnoValue(number);
    EXPECT_STRNE(zResultCodeMessage(code), "Unknown") << number << " gives " << code;
  }
}

TEST(ZResultTest, AddedTablesAreFoundAndListed) {
  static constexpr ZResultCodeText kTexts[] = {{-987654, "Test: first"}, {-987655, "Test: second"}};
  static const ZResultCodeTable table("test", kTexts);
  EXPECT_STREQ(zResultCodeMessage(-987655), "Test: second");
  int listed = 0;
  for (const ZResultCodeEntry& entry : zResultCodeEntries()) {
    if (entry.m_code == -987654) {
      EXPECT_STREQ(entry.m_subsystem, "test");
      EXPECT_STREQ(entry.m_text, "Test: first");
      ++listed;
    }
  }
  EXPECT_EQ(listed, 1);
}

struct ErrnoCode {
  int number;
  int32_t code;
};

TEST(ZResultTest, OperatingSystemErrorsMapByName) {
  const ErrnoCode table[] = {
      {EPERM, -8},
      {ENOENT, -506},
      {EIO, -500},
      {EBADF, -14},
      {EACCES, -501},
      {EBUSY, -502},
      {EEXIST, -503},
      {EFBIG, -508},
      {ENOSPC, -509},
      {EROFS, -504},
      {EPIPE, -109},
      {EINPROGRESS, -101},
      {EADDRINUSE, -100},
      {ENETDOWN, -111},
      {ENETUNREACH, -112},
      {ECONNRESET, -106},
      {ENOBUFS, -110},
      {ENOTCONN, -108},
      {ETIMEDOUT, -2},
      {ECONNREFUSED, -104},
      {EHOSTDOWN, -107},
      {EHOSTUNREACH, -105},
      {EDQUOT, -507},
      // Everything else is a plain failure, Linux's own numbers included.
      {0, -1},
      {-1, -1},
      {EAGAIN, -1},
      {EINTR, -1},
      {ECONNABORTED, -1},
      {EOPNOTSUPP, -1},
      {ENOMEM, -1},
      {EALREADY, -1},
      {ENAMETOOLONG, -1},
      {ENOTDIR, -1},
      {EISDIR, -1},
      {99999, -1},
  };
  for (const ErrnoCode& entry : table) EXPECT_EQ(zResultFromErrnoValue(entry.number), entry.code) << entry.number;
}

TEST(ZResultTest, FromErrnoReadsTheCallingThreadsErrno) {
  errno = ECONNREFUSED;
  int32_t other = 0;
  std::thread thread([&] {
    errno = ETIMEDOUT;
    other = zResultFromErrno();
  });
  thread.join();
  EXPECT_EQ(zResultFromErrno(), -104);
  EXPECT_EQ(other, -2);
  EXPECT_STREQ(zResultCodeMessage(zResultFromErrno()), "Socket: connection refused");
}

TEST(ZResultTest, RecordsCarryTheirCode) {
  constexpr ZResult ok;
  constexpr ZResult timeout = -2;
  static_assert(ok.m_code == 0 && !ok.failed());
  static_assert(timeout.m_code == -2 && timeout.failed());
  static_assert(!ZResult(5).failed());

  constexpr ZResultValue fromResult = timeout;
  static_assert(fromResult.m_code == -2 && fromResult.m_value == 0);
  constexpr ZResultValue withValue(-103, 42);
  static_assert(withValue.m_code == -103 && withValue.m_value == 42);
  EXPECT_EQ(ZResultValue(-2), fromResult);
}

}  // namespace

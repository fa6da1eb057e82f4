#include "app/crash/CYCrashReporter.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "app/crash/CYCrashReport.h"
#include "app/crash/CYCrashUploader.h"
#include "foundation/ZDeviceInfo.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectories.h"
#include "foundation/ZURL.h"
#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UIDevice.h"

namespace {

constexpr char kTag[] = "ZCrashReporter";
constexpr int kExitStatus = -1;
constexpr int kMaximumFrames = 128;
constexpr std::array<int, 9> kCrashSignals{SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS, SIGXCPU, SIGXFSZ};

// Set once by install, read by the crash path.
int s_socket = -1;
// Made at install and never freed, so a crash during the exit still has it.
const std::string* s_images = nullptr;
// The kernel thread that is reporting, 0 before the first crash.
std::atomic<pid_t> s_reportingThread{0};
// The crash path's own stack, for a crash by stack overflow.
alignas(16) char s_signalStack[64 * 1024];

pid_t currentThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// AddressSanitizer's instrumentation of a call that does not return asks
// the C library for the thread's stack bounds, which allocates, when the
// call is made on the signal stack: the functions of the crash path that
// make such calls are left uninstrumented.
#define CY_CRASH_PATH __attribute__((no_sanitize("address")))

// Whether this thread is to report. A second crash on another thread waits
// for the first one's exit; one inside the crash path ends the process.
CY_CRASH_PATH bool enterCrashPath() {
  const pid_t self = currentThread();
  pid_t expected = 0;
  if (s_reportingThread.compare_exchange_strong(expected, self)) return true;
  if (expected == self) _exit(kExitStatus);
  for (;;) pause();
}

void sendAll(const char* data, size_t length) {
  while (length > 0) {
    const ssize_t sent = send(s_socket, data, length, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += sent;
    length -= static_cast<size_t>(sent);
  }
}

// Appends to a fixed buffer without the C library's formatting.
class FixedText {
 public:
  void append(const char* text) {
    while (*text && m_length < sizeof m_text) m_text[m_length++] = *text++;
  }
  void appendDecimal(long long value) {
    char digits[24];
    int count = 0;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (value < 0) digits[count++] = '-';
    while (count > 0 && m_length < sizeof m_text) m_text[m_length++] = digits[--count];
  }
  void appendHex(uintptr_t value) {
    append("0x");
    char digits[2 * sizeof value];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value);
    while (count > 0 && m_length < sizeof m_text) m_text[m_length++] = digits[--count];
  }
  const char* data() const { return m_text; }
  size_t length() const { return m_length; }

 private:
  char m_text[256];
  size_t m_length = 0;
};

// Sends the images and the end of the message, waits for the uploader to
// have posted and ends the process.
[[noreturn]] CY_CRASH_PATH void finishReport() {
  const char separator = CYCrashUploader::kSeparator;
  sendAll(&separator, 1);
  sendAll(s_images->data(), s_images->size());
  sendAll(&separator, 1);
  shutdown(s_socket, SHUT_WR);
  pollfd answer{s_socket, POLLIN, 0};
  while (poll(&answer, 1, CYCrashUploader::kAnswerWaitMilliseconds) < 0 && errno == EINTR) {
  }
  constexpr char kCrashed[] = "crashed!\n";
  (void)!write(STDERR_FILENO, kCrashed, sizeof kCrashed - 1);
  _exit(kExitStatus);
}

CY_CRASH_PATH void onCrashSignal(int signal, siginfo_t* info, void*) {
  enterCrashPath();
  // A write to an uploader that has gone must not end the process first.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  FixedText head;
  head.append("SIGNO ");
  head.appendDecimal(signal);
  head.append(" CODE ");
  head.appendDecimal(info ? info->si_code : 0);
  head.append(" ERRNO ");
  head.appendDecimal(info ? info->si_errno : 0);
  head.append(" ADDR ");
  head.appendHex(info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
  head.append("\n");
  const char start = CYCrashUploader::kMessageStart;
  sendAll(&start, 1);
  sendAll(head.data(), head.length());
  void* frames[kMaximumFrames];
  backtrace_symbols_fd(frames, backtrace(frames, kMaximumFrames), s_socket);
  finishReport();
}

std::string demangled(const char* name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string text = status == 0 && readable ? readable : name;
  std::free(readable);
  return text;
}

[[noreturn]] void onTerminate() {
  enterCrashPath();
  std::string name = "std::terminate";
  std::string reason;
  if (std::exception_ptr current = std::current_exception()) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    name = type ? demangled(type->name()) : "unknown";
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& exception) {
      reason = exception.what();
    } catch (...) {
    }
  }
  void* addresses[kMaximumFrames];
  const int count = backtrace(addresses, kMaximumFrames);
  std::vector<std::pair<const void*, std::string>> frames;
  for (int index = 0; index < count; ++index) {
    Dl_info symbol{};
    const bool named = dladdr(addresses[index], &symbol) && symbol.dli_sname;
    frames.emplace_back(addresses[index], named ? symbol.dli_sname : "(null)");
  }
  const std::string stack = CYCrashReport::exceptionStack(name, reason, frames);
  const char start = CYCrashUploader::kMessageStart;
  sendAll(&start, 1);
  sendAll(stack.data(), stack.size());
  finishReport();
}

std::string utf8(const ZSmartPtr<ZString>& text) { return text ? text->utf8String() : ""; }

CYCrashIdentity deviceIdentity() {
  CYCrashIdentity identity;
  identity.bundleId = kZBundleIdentifier;
  UIDevice* device = UIDevice::currentDevice();
  identity.model = utf8(device->model());
  identity.osVersion = utf8(device->systemVersion());
  ZSmartPtr<ZString> identifier;
  if (ZSmartPtr<ZDeviceInfo> info = ZDeviceInfo::shared()) {
    identity.bundleVersion = utf8(info->applicationVersion());
    identifier = info->deviceIdentifier();
  }
  if (!identifier) identifier = device->identifierForVendor();
  if (identifier) identity.deviceId = identifier->utf8String();
  return identity;
}

// The endpoint as an HTTPS URL, or null when it does not name a host.
ZSmartPtr<ZURL> endpointURL(const std::string& endpoint) {
  ZSmartPtr<ZURL> url = ZURL::createWithString(zString("https://" + endpoint).get());
  if (!url || !url->host() || url->host()->length() == 0 || url->user()) return nullptr;
  return url;
}

}  // namespace

CYCrashReporterSettings CYCrashReporterSettings::fromUserDefaults(ZUserDefaults* defaults) {
  CYCrashReporterSettings settings;
  if (!defaults) return settings;
  if (ZSmartPtr<ZNumber> enabled = zCast<ZNumber>(defaults->objectForKey(zString(kEnabledKey).get()))) {
    settings.enabled = enabled->boolValue();
  }
  if (ZSmartPtr<ZString> endpoint = zCast<ZString>(defaults->objectForKey(zString(kEndpointKey).get()))) {
    settings.endpoint = endpoint->utf8String();
  }
  return settings;
}

std::span<const int> CYCrashReporter::crashSignals() { return kCrashSignals; }

int32_t CYCrashReporter::install(const CYCrashReporterSettings& settings) {
  if (s_socket >= 0 || !settings.enabled) return 0;
  ZSmartPtr<ZURL> url = endpointURL(settings.endpoint);
  if (!url) {
    // The text is not logged: it may carry a password.
    zLog(kTag, nullptr, kZLogLevelError, "the crash-report endpoint names no host");
    return kZResultFail;
  }
  const CYCrashIdentity identity = deviceIdentity();
  s_images = new std::string(CYCrashReport::imagesText(CYCrashReport::loadedImages()));
  // The first backtrace loads the unwinder, which the crash path must not.
  void* warmUp[1];
  backtrace(warmUp, 1);

  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    zLog(kTag, nullptr, kZLogLevelError, "socketpair failed: %d", errno);
    return kZResultFail;
  }
  // Buffered output would otherwise come out of both processes.
  std::fflush(nullptr);
  const pid_t uploader = fork();
  if (uploader < 0) {
    zLog(kTag, nullptr, kZLogLevelError, "fork failed: %d", errno);
    close(sockets[0]);
    close(sockets[1]);
    return kZResultFail;
  }
  if (uploader == 0) {
    close(sockets[0]);
    CYCrashUploader::run(sockets[1], identity, url.get());
  }
  close(sockets[1]);
  s_socket = sockets[0];

  stack_t stack{};
  stack.ss_sp = s_signalStack;
  stack.ss_size = sizeof s_signalStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action = {};
  action.sa_sigaction = onCrashSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kCrashSignals) sigaction(signal, &action, nullptr);
  std::set_terminate(onTerminate);
  return 0;
}

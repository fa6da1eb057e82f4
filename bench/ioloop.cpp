// The I/O loop against a bare epoll loop, in the same run.
//
// Dispatch: 1,000 socket pairs registered for reading; each iteration makes
// every one readable (one byte) and serves them all (the listener reads the
// byte). The loop pays for its registration lookup, the listener's target
// hold and retains, and its turn steps; the bare loop calls epoll_wait with 64
// events and reads.
//
// Wake-up latency: a thread blocked in its loop is handed work from another
// thread and answers through an eventfd; the I/O loop by perform (a bound call
// queued, the poll woken), the bare loop by writing its eventfd.
#include <benchmark/benchmark.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <utility>
#include <vector>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZSelector.h"
#include "network/ZIOLoop.h"

namespace {

constexpr int kSockets = 1'000;

class Descriptor : public ZObject, public MRunLoopSourceNative {
 public:
  static constexpr char kClassName[] = "Descriptor";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Descriptor, ZObject, MRunLoopSourceNative>(this, name); }

  explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
  ~Descriptor() override { close(m_descriptor); }
  int32_t nativeDescriptor() override { return m_descriptor; }

 private:
  int m_descriptor;
};

struct Pairs {
  Pairs() {
    for (int index = 0; index < kSockets; ++index) {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
      served.emplace_back(new Descriptor(ends[0]));
      peers.emplace_back(new Descriptor(ends[1]));
    }
  }
  void makeAllReadable() {
    for (const ZSmartPtr<Descriptor>& peer : peers) {
      if (write(peer->nativeDescriptor(), "x", 1) != 1) std::abort();
    }
  }

  std::vector<ZSmartPtr<Descriptor>> served;
  std::vector<ZSmartPtr<Descriptor>> peers;
};

class Server : public ZObject {
 public:
  static constexpr char kClassName[] = "Server";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Server, ZObject>(this, name); }

  void readable(MRunLoopSource* source, int32_t events) {
    char byte;
    if (read(zCastBorrowed<MRunLoopSourceNative>(source)->nativeDescriptor(), &byte, 1) == 1) ++m_served;
  }

  int64_t m_served = 0;
};

void BM_IOLoopDispatch(benchmark::State& state) {
  Pairs pairs;
  ZSmartPtr<ZIOLoop> loop = zCast<ZIOLoop>(ZRunLoop::create());
  ZSmartPtr<Server> server(new Server());
  ZSmartPtr<ZRunLoopSourceListener> listener = ZRunLoopSourceListener::create(server.get(), &Server::readable);
  for (const ZSmartPtr<Descriptor>& served : pairs.served)
    loop->addSource(served.get(), listener.get(), kZRunLoopModeRead, "bench");
  for (auto _ : state) {
    pairs.makeAllReadable();
    const int64_t target = server->m_served + kSockets;
    // A limit of a microsecond: one turn that does not block.
    while (server->m_served < target) loop->run(1e-6);
  }
  for (const ZSmartPtr<Descriptor>& served : pairs.served) loop->removeSource(served.get(), kZRunLoopModeRead);
  state.SetItemsProcessed(state.iterations() * kSockets);
}
BENCHMARK(BM_IOLoopDispatch)->Unit(benchmark::kMicrosecond);

void BM_BareEpollDispatch(benchmark::State& state) {
  Pairs pairs;
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  for (const ZSmartPtr<Descriptor>& served : pairs.served) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = served->nativeDescriptor();
    epoll_ctl(epoll, EPOLL_CTL_ADD, served->nativeDescriptor(), &event);
  }
  int64_t served = 0;
  for (auto _ : state) {
    pairs.makeAllReadable();
    const int64_t target = served + kSockets;
    epoll_event events[64];
    while (served < target) {
      const int count = epoll_wait(epoll, events, 64, 0);
      for (int index = 0; index < count; ++index) {
        char byte;
        if (read(events[index].data.fd, &byte, 1) == 1) ++served;
      }
    }
  }
  close(epoll);
  state.SetItemsProcessed(state.iterations() * kSockets);
}
BENCHMARK(BM_BareEpollDispatch)->Unit(benchmark::kMicrosecond);

uint64_t waitFor(int descriptor) {
  uint64_t value = 0;
  if (read(descriptor, &value, sizeof value) != sizeof value) std::abort();
  return value;
}

void signal(int descriptor) {
  const uint64_t one = 1;
  if (write(descriptor, &one, sizeof one) != sizeof one) std::abort();
}

class Answerer : public ZObject {
 public:
  static constexpr char kClassName[] = "Answerer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Answerer, ZObject>(this, name); }

  explicit Answerer(int reply) : m_reply(reply) {}
  void answer() { signal(m_reply); }

 private:
  int m_reply;
};

void BM_IOLoopWakeUp(benchmark::State& state) {
  const int reply = eventfd(0, EFD_CLOEXEC);
  ZSmartPtr<ZIOLoop> loop = zCast<ZIOLoop>(ZRunLoop::create());
  ZSmartPtr<Answerer> answerer(new Answerer(reply));
  ZSmartPtr<ZSelector> call = ZSelectorMethod<void()>::create(answerer.get(), &Answerer::answer);
  std::thread thread([&] { loop->runUntilStopped(); });
  for (auto _ : state) {
    loop->perform(call.get());
    waitFor(reply);
  }
  loop->stop();
  thread.join();
  close(reply);
}
BENCHMARK(BM_IOLoopWakeUp)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareEpollWakeUp(benchmark::State& state) {
  const int reply = eventfd(0, EFD_CLOEXEC);
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event);
  std::thread thread([&] {
    for (;;) {
      epoll_event ready;
      if (epoll_wait(epoll, &ready, 1, -1) != 1) continue;
      // A value of 2 asks the thread to end.
      if (waitFor(wake) > 1) return;
      signal(reply);
    }
  });
  for (auto _ : state) {
    signal(wake);
    waitFor(reply);
  }
  const uint64_t end = 2;
  if (write(wake, &end, sizeof end) != sizeof end) std::abort();
  thread.join();
  close(epoll);
  close(wake);
  close(reply);
}
BENCHMARK(BM_BareEpollWakeUp)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// How much each secured method costs against the plain transport, on ZeltDBServer on 127.0.0.1 (started
// in-process, inside a throw-away BRAMLIND_ROOT), through each method in turn: in the direction an install
// uses, a session reading a 256 KiB archive from the client file table (the server seals, the client opens;
// the time and the CPU time of both ends, which share this process), and in the other direction 256 KiB
// requests that the server refuses at once. The ratios to the plain transport are printed at the end. "BF"
// streams its messages with RC4, "AES" and "AES256" seal them with AES-256-GCM and "UQ1" and "UQ2" scramble
// them with the block obfuscator, so they are also set against what their cipher alone costs here: the plain
// request plus the cipher over the request on both ends. BF's goals are set against that floor (its peers fix
// its cipher, so no other method is its measure): its request's time and its reply's CPU time at most 1.1x
// it. The cipher alone runs as the two ends of a connection run it: it seals on one thread and opens on
// another that gets the sealed message handed over, and only the cipher calls are timed (RunEnds says why:
// a core that waited idle while the other end worked runs the cipher slower than one that never stops, and
// every request and reply has its two ends take turns like that). RC4 run back to back on one busy thread is
// printed beside it for information.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <sys/resource.h>
#include <time.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "BenchRoot.h"
#include "BenchServer.h"
#include "BenchSession.h"
#include "SecuredMethods/SecuredMethods.h"
#include "ZeltDBServer/ZeltDBServer.h"
#include "connection/UQBlockObfuscator.h"
#include "connection/uqSecuredSettings.h"
#include "connection/uqTransportLoginOverride.h"

namespace {

struct TWorld {
  TServerSettings Settings;
  TuqSecuredCommandHandler Handler;
  std::unique_ptr<TZeltDBServer> Server;
};
TWorld *World = nullptr;

// The client's transport to the server over one method (the plain transport for "UU"), set up as the
// client's connection sets it up.
struct TMethodTransport {
  TuqWinsockTransportWithOverride Base;
  TnxSimpleCommandHandler Plain;
  TnxSecuredCommandHandler Secure;
  std::unique_ptr<TnxBaseSecuredTransport> Secured;
  TnxBaseTransport *Transport = nullptr;
  explicit TMethodTransport(const QString &method) {
    Base.SetHeartbeatInterval(0);
    Base.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(World->Server->TcpPort()));
    TuqSecuredTransportDescriptor d;
    d.Name = method;
    d.RemotePublicKey = World->Handler.PublicKey(method);
    Transport = InitSecureTransport(Secured, &d, &Base, &Secure, &Plain, 10000)
                    ? static_cast<TnxBaseTransport *>(Secured.get())
                    : &Base;
  }
};

void BM_Request(benchmark::State &state, const QString &method) {
  TMethodTransport methodTransport(method);
  TnxBaseTransport *t = methodTransport.Transport;
  t->Open();
  uint32_t version = 0, session = 0;
  if (t->EstablishConnection(0, World->Settings.UserName, World->Settings.Password, 10000, 47505, version,
                             session) != 0) {
    state.SkipWithError("no session");
    return;
  }
  const QByteArray body(static_cast<qsizetype>(state.range(0)), 'b');
  for (auto _ : state) {
    try {
      t->Request(session, 999, body, 10000);  // refused at once (9986): the cost is the body's way there
    } catch (const EnxBaseException &e) {
      benchmark::DoNotOptimize(e.ErrorCode());
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  t->TerminateConnection(session, 1000);
}

// The CPU time of this process (every thread: the client's and the in-process server's) in seconds.
double ProcessCpuSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int kArchiveBytes = 256 * 1024;
// Rows of the client file table, each with an archive of kArchiveBytes.
int ArchiveRows() {
  return benchsupport::Smoke() ? 4 : 32;
}

// A session over the method reads the archives of the client file table, as an install reads each row's
// archive: the server seals its replies, the client opens them.
void BM_Reply(benchmark::State &state, const QString &method) {
  try {
    TMethodTransport methodTransport(method);
    TnxRemoteServerEngine engine;
    engine.SetTransport(methodTransport.Transport);
    TnxSession session;
    session.SetServerEngine(&engine);
    session.SetUserName(World->Settings.UserName);
    session.SetPassword(World->Settings.Password);
    session.Open();
    TnxQuery query;
    query.SetSession(&session);
    query.SetAliasName(QStringLiteral("SYS"));
    query.SetSQL({QStringLiteral("SELECT FileZip FROM ") + kClientImageTable});
    const double cpuBefore = ProcessCpuSeconds();
    int64_t bytes = 0;
    for (auto _ : state) {
      query.Open();
      for (query.First(); !query.Eof(); query.Next()) {
        TMemoryStream archive;
        dynamic_cast<TBlobField *>(query.FieldByName(QStringLiteral("FileZip")))->SaveToStream(archive);
        bytes += archive.Size();
      }
      query.Close();
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const int64_t archives = state.iterations() * ArchiveRows();
    if (bytes != archives * kArchiveBytes) state.SkipWithError("the archives did not come");
    state.counters["cpu_us"] = archives ? cpu * 1e6 / double(archives) : 0;
    state.SetBytesProcessed(bytes);
    session.Close();
  } catch (const Exception &e) {
    state.SkipWithError(e.what());
  }
}

// The CPU time of the calling thread in seconds.
double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The time and the CPU time of one call, added to wall and cpu.
template <typename TCall>
void TimeCall(TCall &&call, double &wall, double &cpu) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuSeconds();
  call();
  cpu += ThreadCpuSeconds() - cpuStart;
  wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs seal and then open over one message per iteration and times only those two calls: the iteration's
// time is their time together and "cpu_us" their CPU time. With twoEnds the opening end is a thread of its
// own that gets the sealed message handed over, as a connection's two ends do: the ends of a request or a
// reply take turns, so each end's core has waited idle while the other worked, and a core that comes back
// from idle runs the cipher slower than one that never stops (RC4 over 256 KiB measured on the benchmark
// machine: some 10% slower per byte after 1 ms idle, some 20% after 5 ms). The handing over itself is not
// timed: the plain request has its own. Without twoEnds both calls run back to back on one busy thread, a
// floor no exchange between two ends reaches; it is printed for information.
template <typename TSeal, typename TOpen>
void RunEnds(benchmark::State &state, bool twoEnds, TSeal seal, TOpen open) {
  std::mutex lock;
  std::condition_variable turn;
  enum class TTurn { Seal, Open, Stop } next = TTurn::Seal;
  double openWall = 0, openCpu = 0;
  std::thread opener;
  if (twoEnds)
    opener = std::thread([&] {
      std::unique_lock hold(lock);
      for (;;) {
        turn.wait(hold, [&] { return next != TTurn::Seal; });
        if (next == TTurn::Stop) return;
        openWall = openCpu = 0;
        TimeCall(open, openWall, openCpu);
        next = TTurn::Seal;
        turn.notify_all();
      }
    });
  double cpu = 0;
  for (auto _ : state) {
    double wall = 0;
    TimeCall(seal, wall, cpu);
    if (twoEnds) {
      std::unique_lock hold(lock);
      next = TTurn::Open;
      turn.notify_all();
      turn.wait(hold, [&] { return next == TTurn::Seal; });
      wall += openWall;
      cpu += openCpu;
    } else {
      TimeCall(open, wall, cpu);
    }
    state.SetIterationTime(wall);
  }
  if (opener.joinable()) {
    {
      std::lock_guard hold(lock);
      next = TTurn::Stop;
    }
    turn.notify_all();
    opener.join();
  }
  state.counters["cpu_us"] = cpu * 1e6 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// A cipher over a 256 KiB message, once to seal it and once to open it, with one context per direction set
// up once as a connection keeps them (a message sets only its nonce, where the cipher takes one): the
// cipher's own cost for one request.
void BM_Cipher(benchmark::State &state, const char *cipherName, bool twoEnds) {
  OSSL_LIB_CTX *context = OSSL_LIB_CTX_new();
  EVP_CIPHER *cipher = nullptr;
  OSSL_PROVIDER *legacy = context ? OSSL_PROVIDER_load(context, "legacy") : nullptr;
  OSSL_PROVIDER *standard = context ? OSSL_PROVIDER_load(context, "default") : nullptr;
  if (legacy && standard) cipher = EVP_CIPHER_fetch(context, cipherName, nullptr);
  EVP_CIPHER_CTX *seal = EVP_CIPHER_CTX_new(), *open = EVP_CIPHER_CTX_new();
  std::vector<unsigned char> key(32, 7), nonce(cipher ? size_t(EVP_CIPHER_get_iv_length(cipher)) : 0, 0);
  const bool aead = cipher && (EVP_CIPHER_get_flags(cipher) & EVP_CIPH_FLAG_AEAD_CIPHER) != 0;
  if (!cipher || EVP_CIPHER_get_key_length(cipher) > int(key.size()) ||
      EVP_EncryptInit_ex2(seal, cipher, key.data(), nullptr, nullptr) <= 0 ||
      EVP_DecryptInit_ex2(open, cipher, key.data(), nullptr, nullptr) <= 0) {
    state.SkipWithError("the cipher is not available");
  } else {
    std::vector<unsigned char> plain(static_cast<size_t>(state.range(0)), 'b'), sealed(plain.size() + 64),
        opened(plain.size() + 64);
    unsigned char tag[16] = {};
    bool ok = true;
    RunEnds(
        state, twoEnds,
        [&] {
          int n = 0, m = 0;
          if (!nonce.empty()) {
            ++nonce[0];
            ok = ok && EVP_EncryptInit_ex2(seal, nullptr, nullptr, nonce.data(), nullptr) > 0;
          }
          ok = ok && EVP_EncryptUpdate(seal, sealed.data(), &n, plain.data(), int(plain.size())) > 0;
          if (aead)
            ok = ok && EVP_EncryptFinal_ex(seal, sealed.data() + n, &m) > 0 &&
                 EVP_CIPHER_CTX_ctrl(seal, EVP_CTRL_AEAD_GET_TAG, sizeof tag, tag) > 0;
        },
        [&] {
          int n = 0, m = 0;
          if (!nonce.empty())
            ok = ok && EVP_DecryptInit_ex2(open, nullptr, nullptr, nonce.data(), nullptr) > 0;
          ok = ok && EVP_DecryptUpdate(open, opened.data(), &n, sealed.data(), int(plain.size())) > 0;
          if (aead)
            ok = ok && EVP_CIPHER_CTX_ctrl(open, EVP_CTRL_AEAD_SET_TAG, sizeof tag, tag) > 0 &&
                 EVP_DecryptFinal_ex(open, opened.data() + n, &m) > 0;
          benchmark::DoNotOptimize(opened.data());
        });
    if (!ok || opened[0] != 'b') state.SkipWithError("the cipher failed");
    state.SetBytesProcessed(state.iterations() * state.range(0));
  }
  EVP_CIPHER_CTX_free(seal);
  EVP_CIPHER_CTX_free(open);
  EVP_CIPHER_free(cipher);
  if (standard) OSSL_PROVIDER_unload(standard);
  if (legacy) OSSL_PROVIDER_unload(legacy);
  OSSL_LIB_CTX_free(context);
}

// The block obfuscator over a 256 KiB message with the fixed key of "UQ1", once to scramble it into a
// buffer of its own and once to unscramble it, each under its own seed as a message has: what "UQ1" and
// "UQ2" add to a request at the least ("UQ2"'s connection key gives a table of the same kind).
void BM_Scrambler(benchmark::State &state) {
  CBlockObfuscator obfuscator;
  const QByteArray key = SecuredSecrets().UQKey;
  if (!obfuscator.SetKey(key.constData(), static_cast<uint32_t>(key.size()))) {
    state.SkipWithError("the key is refused");
    return;
  }
  const auto length = static_cast<uint32_t>(state.range(0));
  std::vector<unsigned char> plain(length, 'b'), scrambled(length), opened(length);
  uint32_t seed = 1;
  RunEnds(
      state, true,
      [&] {
        seed = UQBlockObfuscator::NextSeed(seed);
        obfuscator.Process(scrambled.data(), plain.data(), seed, length);
      },
      [&] {
        obfuscator.Process(opened.data(), scrambled.data(), seed, length);
        benchmark::DoNotOptimize(opened.data());
      });
  if (opened[0] != 'b' || opened[length - 1] != 'b') state.SkipWithError("the scrambler failed");
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

int main(int argc, char **argv) {
  benchsupport::TBenchRoot root;
  QCoreApplication app(argc, argv);
  TWorld world;
  World = &world;
  world.Settings = BenchServerSettings(root.Path());
  world.Settings.SecuredMethods = QStringLiteral("+AES256;+AES;+UQ2;+UQ1;+BF;+UU;+Selector;");
  world.Server = std::make_unique<TZeltDBServer>(world.Settings);
  QString error;
  if (!InstallSecuredMethods(*world.Server, world.Handler, error) || !world.Server->Start(error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  try {
    benchsupport::TBenchClient client(world.Server->TcpPort(), world.Settings);
    TnxQuery query;
    query.SetSession(&client.Session);
    QStringList values;
    for (int i = 0; i < ArchiveRows(); ++i)
      values.append(QStringLiteral("('MODULE%1.DLL', 1000, %2, randomblob(%2))").arg(i).arg(kArchiveBytes));
    benchsupport::InsertClientImageRows(query, values);
    client.Session.Close();
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const char *methods[] = {"UU", "UQ1", "UQ2", "AES", "AES256", "BF"};
  for (const char *m : methods)
    benchmark::RegisterBenchmark((std::string("Reply/") + m).c_str(), BM_Reply, QString::fromLatin1(m))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  for (const char *m : methods)
    benchmark::RegisterBenchmark((std::string("Request/") + m).c_str(), BM_Request, QString::fromLatin1(m))
        ->Arg(256 * 1024)
        ->UseRealTime();
  for (const char *cipher : {"RC4", "AES-256-GCM"})
    benchmark::RegisterBenchmark((std::string("Cipher/") + cipher).c_str(), BM_Cipher, cipher, true)
        ->Arg(256 * 1024)
        ->UseManualTime();
  benchmark::RegisterBenchmark("CipherOneThread/RC4", BM_Cipher, "RC4", false)
      ->Arg(256 * 1024)
      ->UseManualTime();
  benchmark::RegisterBenchmark("Cipher/Scrambler", BM_Scrambler)->Arg(256 * 1024)->UseManualTime();
  // The requests share the machine with whatever else runs: each is measured five times, interleaved with
  // the others, and counts with its median.
  benchsupport::TRatioReporter reporter;
  benchsupport::RunRepeated(argc, argv, 5, reporter);
  int status = 0;
  const std::string replyBaseline = "Reply/UU/real_time";
  auto &plainReply = reporter.Counters[replyBaseline];
  if (reporter.Times.count(replyBaseline) && plainReply["cpu_us"] > 0) {
    std::printf(
        "\n256 KiB archives from the server to the client (%d rows read as an install reads them), against "
        "the"
        " plain transport; time and CPU time of both ends per archive:\n",
        ArchiveRows());
    for (const char *m : methods) {
      const std::string name = std::string("Reply/") + m + "/real_time";
      double ratio = 0;
      if (!reporter.Ratio(name, replyBaseline, ratio)) continue;
      const double cpu = reporter.Counters[name]["cpu_us"];
      std::printf("  %-7s %6.2fx the time (%.0f us), %6.2fx the CPU time (%.0f us)\n", m, ratio,
                  reporter.Times[name] * 1000 / ArchiveRows(), cpu / plainReply["cpu_us"], cpu);
    }
    // AES's figures for information beside BF's: the peers fix BF's cipher, so BF's goal is set against
    // the floor that cipher sets, not against another method.
    const double bf = reporter.Counters["Reply/BF/real_time"]["cpu_us"];
    for (const char *other : {"AES", "AES256"}) {
      const double cpu = reporter.Counters[std::string("Reply/") + other + "/real_time"]["cpu_us"];
      if (bf <= 0 || cpu <= 0) continue;
      std::printf("  BF's CPU time per archive against %s's: %.2fx (for information)\n", other, bf / cpu);
    }
    // The floor its cipher sets: the plain transport's CPU time per archive plus RC4 over the archive's
    // bytes once to seal and once to open them, through OpenSSL alone, each end on its own thread.
    const std::string rc4 = "Cipher/RC4/262144/manual_time";
    if (reporter.Counters.count(rc4) && bf > 0) {
      const double cipherUs = reporter.Counters[rc4]["cpu_us"];
      const double floor = plainReply["cpu_us"] + cipherUs;
      std::printf(
          "  BF's CPU time per archive against its floor: %.2fx (%.0f us against %.0f us; goal: at most"
          " 1.1x) %s\n",
          bf / floor, bf, floor, benchsupport::Verdict(bf / floor, 1.1));
      benchsupport::PrintBaseline(qPrintable(
          QStringLiteral("the plain transport's CPU time per archive (%1 us) plus RC4 over its bytes"
                         " through OpenSSL alone, sealed on one thread and opened on another (%2 us)")
              .arg(plainReply["cpu_us"], 0, 'f', 0)
              .arg(cipherUs, 0, 'f', 0)));
      const std::string oneThread = "CipherOneThread/RC4/262144/manual_time";
      if (reporter.Counters.count(oneThread)) {
        const double busy = plainReply["cpu_us"] + reporter.Counters[oneThread]["cpu_us"];
        std::printf(
            "  BF's CPU time per archive against the plain transport plus RC4 back to back on one busy"
            " thread (%.0f us): %.2fx (for information)\n",
            busy, bf / busy);
      }
    }
  } else {
    std::fputs("bench_secured: no figures for the replies\n", stderr);
    status = 1;
  }
  const std::string baseline = "Request/UU/262144/real_time";
  if (reporter.Times.count(baseline)) {
    std::printf("\nTime per 256 KiB request against the plain transport:\n");
    for (const char *m : methods) {
      const std::string name = std::string("Request/") + m + "/262144/real_time";
      double ratio = 0;
      if (reporter.Ratio(name, baseline, ratio))
        std::printf("  %-7s %6.2fx  (throughput %.2f of the plain transport's)\n", m, ratio, 1.0 / ratio);
    }
    // What a method would cost if only its cipher came on top of the plain request.
    auto againstCipher = [&](const char *method, const char *cipher, double goal) {
      const std::string name = std::string("Request/") + method + "/262144/real_time";
      const std::string alone = std::string("Cipher/") + cipher + "/262144/manual_time";
      if (!reporter.Times.count(name) || !reporter.Times.count(alone)) return;
      const double plainAndCipher = reporter.Times[baseline] + reporter.Times[alone];
      const double ratio = reporter.Times[name] / plainAndCipher;
      std::printf(
          "  %-7s against the plain request plus %s on both ends: %.2fx; the cipher alone leaves at most %.2f"
          " of the plain throughput",
          method, cipher, ratio, reporter.Times[baseline] / plainAndCipher);
      if (goal > 0) {
        std::printf(" (goal: at most %.1fx) %s\n", goal, benchsupport::Verdict(ratio, goal));
        benchsupport::PrintBaseline(
            qPrintable(QStringLiteral("the plain request (%1 us) plus %2 over its body through OpenSSL alone,"
                                      " sealed on one thread and opened on another (%3 us)")
                           .arg(reporter.Times[baseline] / 1e3, 0, 'f', 0)
                           .arg(QLatin1String(cipher))
                           .arg(reporter.Times[alone] / 1e3, 0, 'f', 0)));
      } else {
        std::printf("\n");
      }
    };
    // The peers fix BF's cipher: its floor is the plain request with RC4 on both ends.
    againstCipher("BF", "RC4", 1.1);
    const std::string busyRc4 = "CipherOneThread/RC4/262144/manual_time";
    const std::string bfRequest = "Request/BF/262144/real_time";
    if (reporter.Times.count(busyRc4) && reporter.Times.count(bfRequest))
      std::printf(
          "  BF      against the plain request plus RC4 back to back on one busy thread (%.0f us): %.2fx"
          " (for information)\n",
          reporter.Times[busyRc4] / 1e3,
          reporter.Times[bfRequest] / (reporter.Times[baseline] + reporter.Times[busyRc4]));
    againstCipher("AES", "AES-256-GCM", 0);
    againstCipher("AES256", "AES-256-GCM", 0);
    againstCipher("UQ1", "Scrambler", 0);
    againstCipher("UQ2", "Scrambler", 0);
  }
  world.Server->Stop();
  benchmark::Shutdown();
  return status;
}

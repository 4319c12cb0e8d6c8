// How much each secured method costs against the plain transport: 256 KiB requests to ZeltDBServer on
// 127.0.0.1 (started in-process, inside a throw-away BRAMLIND_ROOT), through each method in turn; the
// ratios to the plain transport are printed at the end. "BF" streams its messages with RC4, so it is also
// set against what RC4 alone costs here: the plain request plus RC4 over the request on both ends.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <vector>

#include "BenchRatio.h"
#include "BenchServer.h"
#include "SecuredMethods.h"
#include "ZeltDBServer.h"
#include "uqTransportLoginOverride.h"

namespace {

struct TWorld {
  TServerSettings Settings;
  TuqSecuredCommandHandler Handler;
  std::unique_ptr<TZeltDBServer> Server;
};
TWorld *World = nullptr;

void BM_Request(benchmark::State &state, const QString &method) {
  TuqWinsockTransportWithOverride base;
  base.SetHeartbeatInterval(0);
  base.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(World->Server->TcpPort()));
  TnxSimpleCommandHandler plain;
  TnxSecuredCommandHandler secure;
  std::unique_ptr<TnxBaseSecuredTransport> secured;
  TuqSecuredTransportDescriptor d;
  d.Name = method;
  d.RemotePublicKey = World->Handler.PublicKey(method);
  TnxBaseTransport *t = InitSecureTransport(secured, &d, &base, &secure, &plain, 10000)
                            ? static_cast<TnxBaseTransport *>(secured.get())
                            : &base;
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

// RC4 over a 256 KiB message, once to seal it and once to open it, with one cipher context per direction
// as a connection keeps them: the cipher's own cost for one request.
void BM_Rc4(benchmark::State &state) {
  OSSL_LIB_CTX *context = OSSL_LIB_CTX_new();
  EVP_CIPHER *rc4 = nullptr;
  OSSL_PROVIDER *legacy = context ? OSSL_PROVIDER_load(context, "legacy") : nullptr;
  OSSL_PROVIDER *standard = context ? OSSL_PROVIDER_load(context, "default") : nullptr;
  if (legacy && standard) rc4 = EVP_CIPHER_fetch(context, "RC4", nullptr);
  EVP_CIPHER_CTX *seal = EVP_CIPHER_CTX_new(), *open = EVP_CIPHER_CTX_new();
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  if (!rc4 || EVP_EncryptInit_ex2(seal, rc4, key, nullptr, nullptr) <= 0 ||
      EVP_DecryptInit_ex2(open, rc4, key, nullptr, nullptr) <= 0) {
    state.SkipWithError("RC4 is not available");
  } else {
    std::vector<unsigned char> plain(static_cast<size_t>(state.range(0)), 'b'), sealed(plain.size()),
        opened(plain.size());
    for (auto _ : state) {
      int n = 0;
      EVP_EncryptUpdate(seal, sealed.data(), &n, plain.data(), int(plain.size()));
      EVP_DecryptUpdate(open, opened.data(), &n, sealed.data(), int(sealed.size()));
      benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
  }
  EVP_CIPHER_CTX_free(seal);
  EVP_CIPHER_CTX_free(open);
  EVP_CIPHER_free(rc4);
  if (standard) OSSL_PROVIDER_unload(standard);
  if (legacy) OSSL_PROVIDER_unload(legacy);
  OSSL_LIB_CTX_free(context);
}

}  // namespace

int main(int argc, char **argv) {
  QTemporaryDir root;
  qputenv("BRAMLIND_ROOT", root.path().toLocal8Bit());
  QCoreApplication app(argc, argv);
  TWorld world;
  World = &world;
  world.Settings = BenchServerSettings(root.path());
  world.Settings.SecuredMethods = QStringLiteral("+AES256;+AES;+UQ2;+UQ1;+BF;+UU;+Selector;");
  world.Server = std::make_unique<TZeltDBServer>(world.Settings);
  QString error;
  if (!InstallSecuredMethods(*world.Server, world.Handler, error) || !world.Server->Start(error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  const char *methods[] = {"UU", "UQ1", "UQ2", "AES", "AES256", "BF"};
  for (const char *m : methods)
    benchmark::RegisterBenchmark((std::string("Request/") + m).c_str(), BM_Request, QString::fromLatin1(m))
        ->Arg(256 * 1024)
        ->UseRealTime();
  benchmark::RegisterBenchmark("Rc4", BM_Rc4)->Arg(256 * 1024)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchsupport::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string baseline = "Request/UU/262144/real_time";
  if (reporter.Times.count(baseline)) {
    std::printf("\nTime per 256 KiB request against the plain transport:\n");
    for (const char *m : methods) {
      const std::string name = std::string("Request/") + m + "/262144/real_time";
      if (reporter.Times.count(name))
        std::printf("  %-7s %6.2fx  (throughput %.2f of the plain transport's)\n", m,
                    reporter.Times[name] / reporter.Times[baseline], reporter.Times[baseline] / reporter.Times[name]);
    }
    const std::string bf = "Request/BF/262144/real_time", rc4 = "Rc4/262144/real_time";
    if (reporter.Times.count(bf) && reporter.Times.count(rc4))
      std::printf("  BF against the plain request plus RC4 on both ends: %.2fx (goal: at most 1.3x)\n",
                  reporter.Times[bf] / (reporter.Times[baseline] + reporter.Times[rc4]));
  }
  world.Server->Stop();
  benchmark::Shutdown();
  return 0;
}

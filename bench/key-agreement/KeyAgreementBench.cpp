// What each side of a secured connection computes for its key agreement, in CPU time of the thread that
// does it (the machine may be shared; the wall clock would count the others' work too):
//   client  a fresh key pair, the check of the server's public value, its own public value and the shared
//           secret, as the client's proxy does once per connection;
//   server  the check of the client's value and the shared secret with the server's key pair (drawn once
//           per method), as the server's proxy does once per login.
// The baseline, in the same run, is one bare modular exponentiation of the group's generator with an
// exponent of the size the agreement draws (constant-time, as the agreement's are): the client cannot do
// with fewer than two of them, the server with fewer than one. Printed at the end: each side's time
// against its goal and as a multiple of that floor.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <QCoreApplication>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "nxsecured/nxDHKeyAgreement.h"

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Public values of fresh key pairs of the group, drawn before the timing.
std::vector<QByteArray> PublicValues(const char *group, int count) {
  std::vector<QByteArray> values;
  for (int i = 0; i < count; ++i) {
    TnxDHKeyAgreement key(group);
    key.GenerateKeyPair();
    values.push_back(key.PublicValue());
  }
  return values;
}

void BM_Client(benchmark::State &state, const char *group) {
  TnxDHKeyAgreement server(group);
  server.GenerateKeyPair();
  const QByteArray serverValue = server.PublicValue();
  bool agreed = true;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    TnxDHKeyAgreement agreement(group);
    agreement.GenerateKeyPair();
    agreement.SetSide(true);
    const bool accepted = agreement.SetRemotePublicValue(serverValue);
    const QByteArray own = agreement.PublicValue();
    const QByteArray secret = accepted ? agreement.CalculateSharedKey() : QByteArray();
    state.SetIterationTime(ThreadCpuSeconds() - start);
    // Outside the timing: the server's side must come to the same secret.
    agreed = agreed && !secret.isEmpty() && server.SharedKeyWith(own) == secret;
  }
  if (!agreed) state.SkipWithError("the two sides did not agree");
}

void BM_Server(benchmark::State &state, const char *group) {
  TnxDHKeyAgreement server(group);
  server.GenerateKeyPair();
  const std::vector<QByteArray> clients = PublicValues(group, 8);
  size_t next = 0;
  bool agreed = true;
  for (auto _ : state) {
    const QByteArray &value = clients[next++ % clients.size()];
    const double start = ThreadCpuSeconds();
    const QByteArray secret = server.SharedKeyWith(value);
    state.SetIterationTime(ThreadCpuSeconds() - start);
    agreed = agreed && secret.size() == server.ValueSize();
  }
  if (!agreed) state.SkipWithError("a client's value was refused");
}

// g^x mod p for a random x of the agreement's exponent size, with OpenSSL's constant-time exponentiation
// and the group's Montgomery form made once, as a long-lived key has it.
void BM_Exponentiation(benchmark::State &state, const char *group) {
  TnxDHKeyAgreement sample(group);
  sample.GenerateKeyPair();
  const int bits = sample.PrivateExponentBits();
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char *>(group), 0),
      OSSL_PARAM_construct_end()};
  EVP_PKEY *key = nullptr;
  BIGNUM *p = nullptr, *g = nullptr;
  if (ctx && EVP_PKEY_paramgen_init(ctx) > 0 && EVP_PKEY_CTX_set_params(ctx, params) > 0)
    EVP_PKEY_generate(ctx, &key);
  BN_CTX *bn = BN_CTX_new();
  BN_MONT_CTX *mont = BN_MONT_CTX_new();
  BIGNUM *x = BN_new(), *y = BN_new();
  const bool ready = key && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_FFC_P, &p) > 0 &&
                     EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_FFC_G, &g) > 0 && bn && mont && x && y &&
                     BN_MONT_CTX_set(mont, p, bn) > 0 && bits > 0;
  bool ok = ready;
  for (auto _ : state) {
    if (!ok) break;
    ok = BN_priv_rand(x, bits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) > 0;
    BN_set_flags(x, BN_FLG_CONSTTIME);
    const double start = ThreadCpuSeconds();
    ok = ok && BN_mod_exp_mont(y, g, x, p, bn, mont) > 0;
    state.SetIterationTime(ThreadCpuSeconds() - start);
  }
  if (!ok) state.SkipWithError("the exponentiation failed");
  BN_free(x);
  BN_free(y);
  BN_free(p);
  BN_free(g);
  BN_MONT_CTX_free(mont);
  BN_CTX_free(bn);
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(ctx);
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const struct {
    const char *Method;
    const char *Group;
  } kMethods[] = {{"AES256", "ffdhe8192"}, {"AES", "ffdhe2048"}};
  for (const auto &m : kMethods) {
    const std::string group = m.Group;
    for (auto *run :
         {benchmark::RegisterBenchmark(("Client/" + group).c_str(), BM_Client, m.Group),
          benchmark::RegisterBenchmark(("Server/" + group).c_str(), BM_Server, m.Group),
          benchmark::RegisterBenchmark(("Exponentiation/" + group).c_str(), BM_Exponentiation, m.Group)})
      run->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  // Each run five times, interleaved with the others, and counted with its median.
  benchsupport::TRatioReporter reporter;
  benchsupport::RunRepeated(argc, argv, benchsupport::Smoke() ? 1 : 5, reporter);
  std::printf(
      "\nEach side's part of the key agreement in CPU time, against the bare exponentiations it needs at"
      " the least (the client two, the server one):\n");
  for (const auto &m : kMethods) {
    const std::string group = m.Group;
    const std::string exponentiation = "Exponentiation/" + group + "/manual_time";
    for (const char *side : {"Client", "Server"}) {
      const std::string run = std::string(side) + "/" + group + "/manual_time";
      double ratio = 0;
      if (!reporter.Ratio(run, exponentiation, ratio)) continue;
      const bool client = std::string(side) == "Client";
      std::printf("  %-6s %-6s %7.2f ms, %.2fx the floor (one exponentiation %.2f ms)", m.Method, side,
                  reporter.Times[run], ratio / (client ? 2.0 : 1.0), reporter.Times[exponentiation]);
      if (std::string(m.Method) == "AES256")
        std::printf(" (goal: at most 50 ms) %s\n", benchsupport::Verdict(reporter.Times[run], 50));
      else
        std::printf("\n");
    }
  }
  benchsupport::PrintBaseline(
      "the bare exponentiations in the method's group each side needs at the least; the 50 ms bound is a"
      " fixed time");
  benchmark::Shutdown();
  return 0;
}

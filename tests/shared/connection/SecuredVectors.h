// Golden vectors of the block obfuscator, checked by the client's and the server's tests alike: both
// sides must scramble exactly so.
#pragma once

#include <gtest/gtest.h>

#include "connection/UQBlockObfuscator.h"

namespace securedvectors {

inline const QByteArray kSelectorQuestionEnvelope =
    "132927fc785634120da665015b34652f36eef1392e7cce17d4e18ac42c1a27deaffe0039";
// A wrapped message: seed 0x01020304, message id 20, no error, body "hello world".
inline const QByteArray kWrappedHello =
    "040302011471d43156e3d41fa77e9fcc45853ed6c0614d319999f1c3f8ace4dee16df848b0bae3651a238c";

inline const CBlockObfuscator &SelectorObfuscator() {
  static CBlockObfuscator o;
  if (!o.Keyed()) o.SetKey("PrimaryChannelChooser@83", 0);
  return o;
}

inline void ExpectGoldenProcess(const CBlockObfuscator &o) {
  QByteArray data("The quick brown fox jumps over the lazy dog");
  o.Process(data.data(), data.constData(), 0x12345678, static_cast<uint32_t>(data.size()));
  EXPECT_EQ(
      data.toHex(),
      QByteArray("f9ce6e2b8a4162466a89228487258fcc0bd9ea2b5e3b4389265b54920762bc22dd0591439f690fb9288e10"));
}

}  // namespace securedvectors

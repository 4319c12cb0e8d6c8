// The block obfuscator and the selector envelope: golden vectors that pin the scrambler's constants (the
// server's tests check the same vectors), table sizes, the tail rule, round trips and envelope checks.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QtEndian>

#include "SecuredVectors.h"
#include "connection/UQBlockObfuscator.h"

using UQBlockObfuscator::NextSeed;

namespace {

TEST(BlockObfuscator, GoldenVectors) {
  EXPECT_EQ(NextSeed(0), 641999891u);  // both halves below their thresholds: 0x5A3D * 0x6C8F
  EXPECT_EQ(NextSeed(1), 642027683u);
  EXPECT_EQ(NextSeed(0x12345678), 408573656u);
  EXPECT_EQ(NextSeed(0xFFFFFFFF), 4294836224u);  // 0xFFFF * 0xFFFF + x, modulo 2^32

  const CBlockObfuscator &o = securedvectors::SelectorObfuscator();
  ASSERT_EQ(o.Words(), 64u);
  EXPECT_EQ(o.TableWord(0), 423620821u);
  EXPECT_EQ(o.TableWord(1), 926900867u);
  EXPECT_EQ(o.TableWord(63), 138655540u);
  securedvectors::ExpectGoldenProcess(o);

  CBlockObfuscator shortKey;
  ASSERT_TRUE(shortKey.SetKey("\x00\x01\x02\x03", 4));
  EXPECT_EQ(shortKey.TableWord(0), 0x064126B8u);
  EXPECT_EQ(shortKey.TableWord(1), 0x04314E02u);
}

TEST(BlockObfuscator, TableSizeFollowsKeyLength) {
  const struct {
    uint32_t length;
    uint32_t words;
  } cases[] = {{1, 64}, {24, 64}, {255, 64}, {256, 64}, {257, 128}, {512, 128}, {513, 256}, {1025, 512}};
  for (const auto &c : cases) {
    const QByteArray key(static_cast<qsizetype>(c.length), 'k');
    CBlockObfuscator o;
    ASSERT_TRUE(o.SetKey(key.constData(), c.length)) << c.length;
    EXPECT_EQ(o.Words(), c.words) << c.length;
    EXPECT_EQ(o.Mask(), c.words - 1) << c.length;
    EXPECT_EQ(1u << o.Shift(), c.words) << c.length;
  }
}

TEST(BlockObfuscator, RefusedKeysLeaveItEmpty) {
  CBlockObfuscator o;
  ASSERT_TRUE(o.SetKey("abc", 0));  // a zero-terminated text
  EXPECT_EQ(o.Words(), 64u);
  EXPECT_FALSE(o.SetKey("", 0));
  EXPECT_FALSE(o.Keyed());
  EXPECT_EQ(o.Shift(), 0u);
  EXPECT_EQ(o.Mask(), 0u);
  EXPECT_FALSE(o.SetKey(nullptr, 5));
  EXPECT_FALSE(o.Keyed());
  // An unkeyed obfuscator writes nothing.
  QByteArray data("plain");
  EXPECT_FALSE(o.Process(data.data(), data.constData(), 1, 5));
  EXPECT_EQ(data, QByteArray("plain"));
}

TEST(BlockObfuscator, TailUsesLastTableWordAndSeed) {
  const CBlockObfuscator &o = securedvectors::SelectorObfuscator();
  const uint32_t seed = 0xA1B2C3D4;
  unsigned char data[3] = {0x10, 0x20, 0x30};
  unsigned char out[3];
  o.Process(out, data, seed, 0);  // nothing to do
  o.Process(out, data, seed, 3);
  const uint32_t last = o.TableWord(o.Mask());
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(out[k], data[k] ^ ((last >> (8 * k)) & 0xFF) ^ ((seed >> (8 * k)) & 0xFF)) << k;
}

TEST(BlockObfuscator, SeedStepsFromBlockToBlock) {
  const CBlockObfuscator &o = securedvectors::SelectorObfuscator();
  const uint32_t seed = 0x0BADF00D;
  QByteArray zeros(600, '\0');
  QByteArray out(600, '\0');
  o.Process(out.data(), zeros.constData(), seed, 600);
  const auto word = [&](int index) { return qFromLittleEndian<uint32_t>(out.constData() + 4 * index); };
  EXPECT_EQ(word(0), o.TableWord(0) ^ seed);
  EXPECT_EQ(word(64), o.TableWord(0) ^ NextSeed(seed));
  EXPECT_EQ(word(128), o.TableWord(0) ^ NextSeed(NextSeed(seed)));
  EXPECT_EQ(out.left(8).toHex(), QByteArray("d80092128e92923c"));
  EXPECT_EQ(out.right(3).toHex(), QByteArray("a2ad37"));
}

TEST(BlockObfuscator, ProcessTwiceGivesTheBytesBack) {
  const CBlockObfuscator &o = securedvectors::SelectorObfuscator();
  CBlockObfuscator large;
  const QByteArray largeKey(700, 'q');
  ASSERT_TRUE(large.SetKey(largeKey.constData(), 700));
  for (const CBlockObfuscator *obfuscator : {&o, static_cast<const CBlockObfuscator *>(&large)}) {
    for (int length : {0, 1, 2, 3, 4, 5, 7, 255, 256, 257, 259, 1023, 1024, 3 * 1024 + 7, 5000}) {
      const uint32_t size = static_cast<uint32_t>(length);
      QByteArray original(length, '\0');
      for (int i = 0; i < length; ++i) original[i] = static_cast<char>(i * 31 + 7);
      QByteArray data = original;
      obfuscator->Process(data.data(), data.constData(), 0x5EED0000u + size, size);  // in place
      if (length >= 4) {
        EXPECT_NE(data, original) << length;
      }
      obfuscator->Process(data.data(), data.constData(), 0x5EED0000u + size, size);
      EXPECT_EQ(data, original) << length;
    }
  }
}

// Long buffers over many blocks, with a rest of words and a tail, scrambled into a buffer of their own at
// odd addresses and in place: the bytes a peer reads, pinned by digest for both table sizes.
TEST(BlockObfuscator, LongBuffersScrambleToTheBytesPeersRead) {
  CBlockObfuscator large;
  const QByteArray largeKey(700, 'q');
  ASSERT_TRUE(large.SetKey(largeKey.constData(), 700));
  const struct {
    const CBlockObfuscator *obfuscator;
    int length;
    uint32_t seed;
    const char *digest;
  } cases[] = {
      {&securedvectors::SelectorObfuscator(), 256, 0x01020304u,
       "8976dd75ca4e5e78b6f0c92cbf5c25c71b41560d2e3a95c9ad37b299ddea339d"},
      {&securedvectors::SelectorObfuscator(), 5003, 0xFFFFFFF0u,
       "ec1fd8a6a575275ff5250e997d3122b1b4eae7e21d9b1fff520f09366cba5567"},
      {&securedvectors::SelectorObfuscator(), 65536 + 29, 0x00000400u,
       "26c28a5676297737186255145302a70b512f5f33a58412e08e109a1bca336708"},
      {&large, 1024 + 1021, 0x7A7A7A7Au, "069ccd7ccb3e5dd5f61338a94d0d43836772befad3afcaf7be06b0748a391c73"},
      {&large, 262144, 0x0BADF00Du, "f748eb357a64228830b61a19c3186c04aecada12ddbf93605b3ef866a05673f5"},
  };
  for (const auto &c : cases) {
    QByteArray source(c.length + 1, '\0');
    for (int i = 0; i < source.size(); ++i) source[i] = static_cast<char>((i * 131 + 17) ^ (i >> 9));
    QByteArray target(c.length + 3, '\0');
    const auto length = static_cast<uint32_t>(c.length);
    ASSERT_TRUE(c.obfuscator->Process(target.data() + 3, source.constData() + 1, c.seed, length));
    const QByteArray scrambled = target.mid(3);
    EXPECT_EQ(QCryptographicHash::hash(scrambled, QCryptographicHash::Sha256).toHex().toStdString(), c.digest)
        << c.length;
    QByteArray inPlace = source.mid(1);
    c.obfuscator->Process(inPlace.data(), inPlace.constData(), c.seed, length);
    EXPECT_EQ(inPlace, scrambled) << c.length;
    EXPECT_EQ(target.left(3), QByteArray(3, '\0')) << c.length;  // nothing written before the destination
  }
}

// ---------------------------------------------------------------------------------------------------

TEST(SelectorEnvelope, WrapOfTheSelectorQuestion) {
  TuqTransportSelectorBufferWrapper wrapper(securedvectors::SelectorObfuscator());
  ASSERT_TRUE(wrapper.WrapString(QStringLiteral("+Selector;"), 0, 0x12345678));
  EXPECT_EQ(wrapper.Output().toHex(), securedvectors::kSelectorQuestionEnvelope);
  EXPECT_EQ(wrapper.Output().size(), 36);

  TuqTransportSelectorBufferWrapper reader(securedvectors::SelectorObfuscator());
  QByteArray buffer = wrapper.Output();
  ASSERT_TRUE(reader.UnwrapString(buffer));
  EXPECT_EQ(reader.GetText(), QStringLiteral("+Selector;"));
  EXPECT_EQ(reader.Value(), 0u);
}

TEST(SelectorEnvelope, FreshSeedsAndValues) {
  TuqTransportSelectorBufferWrapper a(securedvectors::SelectorObfuscator());
  TuqTransportSelectorBufferWrapper b(securedvectors::SelectorObfuscator());
  a.WrapString(QStringLiteral("+AES;"), 7, 0);
  b.WrapString(QStringLiteral("+AES;"), 7, 0);
  EXPECT_NE(a.Output().mid(4, 4), QByteArray(4, '\0'));
  EXPECT_NE(a.Output(), b.Output());
  QByteArray buffer = a.Output();
  TuqTransportSelectorBufferWrapper reader(securedvectors::SelectorObfuscator());
  ASSERT_TRUE(reader.UnwrapString(buffer));
  EXPECT_EQ(reader.Value(), 7u);
  EXPECT_EQ(reader.GetText(), QStringLiteral("+AES;"));
}

TEST(SelectorEnvelope, BuffersThatDoNotUnwrap) {
  TuqTransportSelectorBufferWrapper wrapper(securedvectors::SelectorObfuscator());
  wrapper.WrapString(QString(), 0, 99);
  const QByteArray empty = wrapper.Output();
  ASSERT_EQ(empty.size(), 16);
  QByteArray badMagic = empty;
  badMagic[0] = 0x14;
  const struct {
    const char *name;
    QByteArray buffer;
    bool unwraps;
  } cases[] = {
      {"no payload", empty, true},
      {"15 bytes", empty.left(15), false},
      {"wrong magic", badMagic, false},
      {"nothing", QByteArray(), false},
  };
  for (const auto &c : cases) {
    QByteArray buffer = c.buffer;
    TuqTransportSelectorBufferWrapper reader(securedvectors::SelectorObfuscator());
    EXPECT_EQ(reader.Unwrap(buffer), c.unwraps) << c.name;
    EXPECT_EQ(reader.Valid(), c.unwraps) << c.name;
    EXPECT_TRUE(reader.GetText().isEmpty()) << c.name;
  }
  TuqTransportSelectorBufferWrapper reader(securedvectors::SelectorObfuscator());
  EXPECT_FALSE(reader.Unwrap(nullptr, 20));
}

TEST(SelectorEnvelope, OddPayloadLosesItsLastByteAsText) {
  TuqTransportSelectorBufferWrapper wrapper(securedvectors::SelectorObfuscator());
  const char payload[] = {'A', 0, 'B', 0, 'C'};
  wrapper.Wrap(payload, 5, 0, 0);
  QByteArray buffer = wrapper.Output();
  TuqTransportSelectorBufferWrapper reader(securedvectors::SelectorObfuscator());
  ASSERT_TRUE(reader.UnwrapString(buffer));
  EXPECT_EQ(reader.GetText(), QStringLiteral("AB"));
  EXPECT_EQ(reader.Payload(), QByteArray(payload, 5));
}

}  // namespace

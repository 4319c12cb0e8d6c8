#include "CryptHandler/CryptHandler.h"

#include "ReportCapture.h"
#include "TestSupport.h"
#include "rtl/Classes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace CryptHandler;

namespace {

QByteArray AllBytes() {
  QByteArray bytes;
  for (int b = 0; b < 256; ++b) bytes.append(char(b));
  return bytes;
}

std::vector<uint8_t> UnscrambledDigits(const QByteArray &code) {
  std::vector<uint8_t> digits(size_t(code.size()));
  EXPECT_TRUE(DeCrypt(code, digits));
  return digits;
}

std::span<const uint8_t> BytesOf(const QByteArray &bytes) {
  return {reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
}

}  // namespace

// These codes pin the alphabet and the scrambler's constants: codes kept by the program stay readable only
// as long as these stay the same.
TEST(CodeScrambler, KnownCodesWithoutRandomising) {
  const std::pair<QByteArray, QByteArray> cases[] = {
      {"", "7"},
      {"A", "RCC"},
      {"Bramlind", "K3TSHVRD6S8ZA089G"},
      {"secret-Key 2024", "7G0C6GF5SEZ12W52YWCQGBPRMB1XQNF"},
  };
  for (const auto &[text, code] : cases) {
    EXPECT_EQ(EncodeStringToCode(text, false), code) << text.constData();
    EXPECT_EQ(DecodeCodeToString(code), text) << code.constData();
  }
}

TEST(CodeScrambler, RandomisedCodesDifferAndDecodeToTheSameText) {
  const QByteArray texts[] = {"x", "Passwort!", AllBytes()};
  for (const QByteArray &text : texts) {
    const QByteArray code = EncodeStringToCode(text, true);
    EXPECT_EQ(code.size(), 2 * text.size() + 1);
    EXPECT_EQ(DecodeCodeToString(code), text);
  }
  const QByteArray text = "sixteen bytes!!!";
  const QByteArray first = EncodeStringToCode(text, true), second = EncodeStringToCode(text, true);
  EXPECT_NE(first, second);  // 4^16 variants
  EXPECT_EQ(DecodeCodeToString(second), text);
  const QString wide = QStringLiteral("Z\u00e4hne \u20ac");
  EXPECT_EQ(DecodeCodeToUnicode(EncodeUnicodeToCode(wide)), wide);
}

TEST(CodeScrambler, SeparatorsLowerCaseAndSurroundingLineBreaksAreAccepted) {
  const QByteArray code = "K3TSHVRD6S8ZA089G";
  const QByteArray variants[] = {
      "K3TS-HVRD-6S8Z-A089-G",
      "k3ts hvrd_6s8z|a089g",
      "\r\nK3TSHVRD6S8ZA089G\r\n",
      "-K3TSHVRD6S8ZA089G-",
  };
  for (const QByteArray &variant : variants)
    EXPECT_EQ(DecodeCodeToString(variant), "Bramlind") << variant.constData();
  EXPECT_EQ(DecodeCodeToString(code.left(code.size() - 1) + "I"), "");  // not in the alphabet
  EXPECT_EQ(DecodeCodeToString(code.left(code.size() - 2)), "");        // shortened
  EXPECT_EQ(DecodeCodeToString("K3TSHVRD6S8ZA089X"), "");               // check digit does not match
  EXPECT_EQ(DecodeCodeToString(" - "), "");
  TReportCapture capture;
  DecodeCodeToString("K3TS\x01HVRD");  // a control character inside: the length check holds, no report
  EXPECT_TRUE(capture.Reports().isEmpty());
}

TEST(CodeScrambler, CheckDigitLeavesOutTheLastDataDigit) {
  // 'A' and 'G' differ only in their three low bits, which sit in the last data digit.
  const std::vector<uint8_t> a = UnscrambledDigits(EncodeStringToCode("xA", false));
  const std::vector<uint8_t> g = UnscrambledDigits(EncodeStringToCode("xG", false));
  ASSERT_EQ(a.size(), 5u);
  EXPECT_NE(a[3], g[3]);
  EXPECT_EQ(a[4], g[4]);
}

TEST(CodeScrambler, ScramblingIsUndoneForEveryLength) {
  for (size_t n = 0; n <= 41; ++n) {
    std::vector<uint8_t> digits(n);
    for (size_t i = 0; i < n; ++i) digits[i] = uint8_t((i * 7 + n) % 32);
    const std::vector<uint8_t> original = digits;
    ScrambleDigits(digits);
    for (const uint8_t d : digits) ASSERT_LT(d, 32);
    if (n >= 4) {
      EXPECT_NE(digits, original) << n;
    }
    UnscrambleDigits(digits);
    EXPECT_EQ(digits, original) << n;
  }
}

TEST(CodeScrambler, DeCryptOfACodeOfTheWrongLengthIsReported) {
  TReportCapture capture;
  std::vector<uint8_t> digits(5);
  EXPECT_FALSE(DeCrypt("RCC", digits));
  ASSERT_EQ(capture.Reports().size(), 1);
  EXPECT_EQ(capture.Reports()[0].Message, "Encrypt: Key.Length() != Digits");
  EXPECT_EQ(capture.Reports()[0].Function, "DeCrypt");
}

TEST(CodeScrambler, DigitConversions) {
  uint8_t two[2];
  EXPECT_TRUE(IntToDigits(1023, two, 32));
  EXPECT_EQ(two[0], 31);
  EXPECT_EQ(two[1], 31);
  EXPECT_EQ(DigitsToInt(two, 32), 1023);
  EXPECT_FALSE(IntToDigits(1024, two, 32));
  EXPECT_FALSE(IntToDigits(-1, two, 32));
  EXPECT_TRUE(IntToDigits(0, std::span<uint8_t>(), 32));
  EXPECT_FALSE(IntToDigits(5, std::span<uint8_t>(), 32));
  uint8_t three[3] = {0, 1, 31};
  QByteArray symbols;
  EXPECT_TRUE(DigitsToCode(three, symbols));
  EXPECT_EQ(symbols, "7HA");
  uint8_t back[3];
  EXPECT_TRUE(CodeToDigits(symbols, back, 32));
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(three, three + 3));
  EXPECT_FALSE(CodeToDigits("7HA", back, 31));  // A is digit 31
  EXPECT_FALSE(CodeToDigits("7H", back, 32));
  three[1] = 32;
  EXPECT_FALSE(DigitsToCode(three, symbols));
}

TEST(Checksums, CrcOfTheNineDigitsIsTheXmodemCheckValue) {
  const QByteArray bytes = "123456789?";
  EXPECT_EQ(CodeChecksum(BytesOf(bytes), 10, 0), 0xA31C3);  // the value before the modulo keeps bit 19
  EXPECT_EQ(CodeChecksum(BytesOf(bytes), 10, 0) & 0xFFFF, 0x31C3);
  EXPECT_EQ(CodeChecksum(BytesOf(bytes), 10, 32), 3);
  EXPECT_EQ(CodeChecksum(BytesOf(bytes), 1, 32), 0);
  EXPECT_EQ(CodeChecksum(BytesOf(bytes), 400, 0), CodeChecksum(BytesOf(bytes), 11, 0));  // never past the end
}

TEST(Checksums, StreamChecksumCoversAllButTheLastByte) {
  const QByteArray content = "123456789";
  QByteArray withSize = content;
  withSize.append("\x09\0\0\0\0\0\0\0", 8);
  struct TCase {
    int64_t Limit;
    bool SizeSuffix;
    int32_t Expected;
  };
  const TCase cases[] = {
      {0, false, CodeChecksum(BytesOf(content), 9, 65521)},
      {5, false, CodeChecksum(BytesOf(content), 5, 65521)},
      {9, false, CodeChecksum(BytesOf(content), 9, 65521)},
      {100, false, CodeChecksum(BytesOf(content), 9, 65521)},
      {0, true, CodeChecksum(BytesOf(withSize), 17, 65521)},
  };
  for (const TCase &c : cases) {
    TBytesStream stream(content);
    stream.SetPosition(4);
    EXPECT_EQ(GetStreamChecksum(stream, 65521, c.Limit, c.SizeSuffix), c.Expected) << c.Limit;
  }
  TMemoryStream empty;
  EXPECT_EQ(GetStreamChecksum(empty, 32, 0, false), 0);
  EXPECT_EQ(GetStreamChecksum(empty, 65521, 0, true), 0);
}

TEST(Checksums, AStreamThatDeliversLessThanItsSizeGivesZero) {
  class TShortStream : public TBytesStream {
   public:
    using TBytesStream::TBytesStream;
    int64_t Size() override { return 100; }
  } stream("123456789");
  EXPECT_EQ(GetStreamChecksum(stream, 65521, 0, false), 0);
}

TEST(Checksums, FileChecksumReadsLargeFilesAndRaisesForMissingOnes) {
  QByteArray content(200000, '\0');
  for (int i = 0; i < content.size(); ++i) content[i] = char(i * 31 + i / 256);
  const QString path = testsupport::MakeTempFolder("crc") + "/lib.bin";
  testsupport::WriteFileBytes(path, content);
  EXPECT_EQ(GetFileChecksum(path, 65521, 1048576, false),
            CodeChecksum(BytesOf(content), content.size(), 65521));
  EXPECT_EQ(GetFileChecksum(path, 65521, 70000, false), CodeChecksum(BytesOf(content), 70000, 65521));
  EXPECT_THROW(GetFileChecksum(path + ".missing", 32, 0, false), EFOpenError);
}

TEST(AnsiTexts, UpperCaseTrimAndRepeat) {
  EXPECT_EQ(UpperCaseA("abc\xe4\xff\xb5\xdf\x9a"), QByteArray("ABC\xc4\x9f\xb5\xdf\x8a"));
  EXPECT_EQ(TrimA("\r\n x y\x01 "), "x y");
  EXPECT_EQ(TrimA("\xa0x"), "\xa0x");  // a no-break space is above the blank
  EXPECT_EQ(CharToStrA('q'), "q");
  EXPECT_EQ(StringOfCharA('-', 3), "---");
  EXPECT_EQ(StringOfCharA('-', -2), "");
}

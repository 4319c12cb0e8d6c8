#include "rtl/Cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
  QByteArray all(256, Qt::Uninitialized);
  for (int i = 0; i < 256; ++i) all[i] = char(i);
  const QString text = Cp1252ToUnicode(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(UnicodeToCp1252(text), all);
  EXPECT_TRUE(IsCp1252Text(text));
}

TEST(Cp1252, HighBytesAndUndefinedBytes) {
  struct {
    unsigned char byte;
    char16_t unicode;
  } cases[] = {{0x80, 0x20AC}, {0x9F, 0x0178}, {0x8A, 0x0160}, {0x81, 0x0081}, {0x8D, 0x008D},
               {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}, {0xFC, 0x00FC}, {0x41, 0x0041}};
  for (const auto &c : cases) {
    EXPECT_EQ(Cp1252ToUnicode(QByteArray(1, char(c.byte))), QString(QChar(c.unicode))) << int(c.byte);
    EXPECT_EQ(UnicodeToCp1252(QString(QChar(c.unicode))), QByteArray(1, char(c.byte))) << int(c.byte);
  }
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
  const QString text = QStringLiteral("a\u0416b") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("c");
  EXPECT_EQ(UnicodeToCp1252(text), QByteArray("a?b?c"));
  EXPECT_FALSE(IsCp1252Text(text));
}

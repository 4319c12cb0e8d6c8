#include "Tools/GuidTools.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace GuidTools;

TEST(GuidTools, TextFormIsBracedUpperCaseAndReadsBack) {
  const QUuid guid = QUuid::fromString(QStringLiteral("{cc031b47-549a-4522-8f17-95aee408b795}"));
  EXPECT_EQ(GuidToText(guid), "{CC031B47-549A-4522-8F17-95AEE408B795}");
  EXPECT_EQ(guid.data1, 0xCC031B47u);
  EXPECT_EQ(TextToGuid("{cc031b47-549A-4522-8F17-95AEE408B795}", NullGuid), guid);
  EXPECT_EQ(GuidToText(NullGuid), "{00000000-0000-0000-0000-000000000000}");
  const QUuid made = NewGuid();
  EXPECT_FALSE(made.isNull());
  EXPECT_NE(made, NewGuid());
  QUuid out;
  NewGuid(out);
  EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")
                  .match(QString::fromLatin1(GuidToText(out)))
                  .hasMatch());
}

TEST(GuidTools, InvalidTextsGiveTheDefaultUnchanged) {
  const QUuid fallback = QUuid::fromString(QStringLiteral("{F076466A-EB9A-4022-B6F1-3FF4ED964FC0}"));
  for (const QByteArray text :
       {"", "{}", "CC031B47-549A-4522-8F17-95AEE408B795", "{CC031B47-549A-4522-8F17-95AEE408B79}",
        "{CC031B47-549A-4522-8F17-95AEE408B7950}", "{CC031B47+549A-4522-8F17-95AEE408B795}",
        "{CC031B47-549A-4522-8F17-95AEE408B79G}", "(CC031B47-549A-4522-8F17-95AEE408B795)"})
    EXPECT_EQ(TextToGuid(text, fallback), fallback) << text.constData();
}

TEST(GuidTools, SameGuidTextOrdersByTheTextForm) {
  const QUuid low = QUuid::fromString(QStringLiteral("{0A000000-0000-0000-0000-000000000000}"));
  const QUuid high = QUuid::fromString(QStringLiteral("{A0000000-0000-0000-0000-000000000000}"));
  EXPECT_EQ(SameGuidText(low, low), 0);
  EXPECT_LT(SameGuidText(low, high), 0);
  EXPECT_GT(SameGuidText(high, low), 0);
  EXPECT_LT(SameGuidText(NullGuid, low), 0);
}

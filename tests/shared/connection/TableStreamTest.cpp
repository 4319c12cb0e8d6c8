// Named table streams through the client components against ZeltDBServer on loopback.
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "DBTools/KTnxDBTools.h"
#include "KTTools/KTToolsText.h"
#include "ServerFixture.h"
#include "Tools/MessageTools.h"
#include "nx/nxDB.h"
#include "rtl/Classes.h"

namespace {

class TableStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(HasFatalFailure());
    Session = &Server.Login();
    Settings = OpenTable(QStringLiteral("Zelt_Settings"));
    Images = OpenTable(QStringLiteral("~client_install_image"));
  }
  std::unique_ptr<TnxTable> OpenTable(const QString &name) {
    auto table = std::make_unique<TnxTable>();
    table->SetSession(Session);
    table->SetAliasName(QStringLiteral("SYS"));
    table->SetTableName(name);
    table->Open();
    return table;
  }
  static QByteArray ReadAll(TnxTable &table, const QString &name) {
    TMemoryStream stream;
    EXPECT_TRUE(ReadTableStream(&table, name, stream));
    stream.SetPosition(0);
    return stream.ReadBytes(stream.Size());
  }
  static void Write(TnxTable &table, const QString &name, const QByteArray &bytes) {
    TMemoryStream stream;
    stream.WriteBytes(bytes);
    stream.SetPosition(stream.Size());  // the whole stream is written, wherever its position is
    ASSERT_TRUE(WriteTableStream(&table, name, stream));
  }

  testsupport::TTestServer Server;
  TnxSession *Session = nullptr;
  std::unique_ptr<TnxTable> Settings;
  std::unique_ptr<TnxTable> Images;
  MessageTools::TScriptedMessageBoxBackend Box;
  MessageTools::TScopedMessageBoxBackend Scope{Box};
};

QByteArray RandomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(7);
  for (char &c : bytes) c = static_cast<char>(generator.bounded(256));
  return bytes;
}

TEST_F(TableStreamTest, StreamsOfSeveralChunksRoundTripAndAreReplacedWhole) {
  // 3.5 chunks, with zero bytes inside: the stream is bytes, not text.
  const QByteArray large = RandomBytes(3 * nx::kMaxBlobChunk + nx::kMaxBlobChunk / 2);
  Write(*Settings, QStringLiteral("Layout"), large);
  EXPECT_EQ(ReadAll(*Settings, QStringLiteral("Layout")), large);
  EXPECT_EQ(ReadAll(*Settings, QStringLiteral("LAYOUT")), large);  // names without regard to case

  // Exactly one chunk, then empty: a shorter stream leaves nothing of the longer one behind.
  const QByteArray oneChunk = RandomBytes(nx::kMaxBlobChunk);
  Write(*Settings, QStringLiteral("layout"), oneChunk);
  EXPECT_EQ(ReadAll(*Settings, QStringLiteral("Layout")), oneChunk);
  Write(*Settings, QStringLiteral("Layout"), QByteArray());
  EXPECT_TRUE(TableStreamExists(Settings.get(), QStringLiteral("Layout")));
  EXPECT_EQ(ReadAll(*Settings, QStringLiteral("Layout")), QByteArray());

  // Reading appends at the target's position.
  Write(*Settings, QStringLiteral("Note"), "abc");
  TMemoryStream target;
  target.WriteBytes("xy");
  ASSERT_TRUE(ReadTableStream(Settings.get(), QStringLiteral("Note"), target));
  target.SetPosition(0);
  EXPECT_EQ(target.ReadBytes(target.Size()), QByteArray("xyabc"));

  // Another session sees the committed streams; another table has its own names.
  auto other = std::make_unique<TnxTable>();
  other->SetSession(&Server.Login());
  other->SetAliasName(QStringLiteral("SYS"));
  other->SetTableName(QStringLiteral("ZELT_SETTINGS"));
  other->Open();
  QStringList names;
  other->GetStreamList(names);
  EXPECT_EQ(names, QStringList({QStringLiteral("Layout"), QStringLiteral("Note")}));
  Images->GetStreamList(names);
  EXPECT_TRUE(names.isEmpty());
  EXPECT_FALSE(TableStreamExists(Images.get(), QStringLiteral("Note")));
  // The store of the streams is no table of the alias.
  Session->GetTableNames(QStringLiteral("SYS"), names);
  EXPECT_FALSE(names.join(QLatin1Char(';')).contains(QLatin1String("Stream"), Qt::CaseInsensitive))
      << names.join(QLatin1Char(';')).toStdString();
}

TEST_F(TableStreamTest, AMissingNameReadsAsNothingAndLosesNothing) {
  Write(*Settings, QStringLiteral("Kept"), "keep me");
  TMemoryStream target;
  target.WriteBytes("before");
  EXPECT_FALSE(ReadTableStream(Settings.get(), QStringLiteral("Missing"), target));
  EXPECT_EQ(target.Size(), 6);
  EXPECT_FALSE(TableStreamExists(Settings.get(), QStringLiteral("Missing")));
  EXPECT_EQ(ReadTableStreamText(Settings.get(), QStringLiteral("Missing")), QString());
  EXPECT_EQ(ReadTextFromDateStream(Settings.get(), QStringLiteral("Missing")), QString());
  try {
    Settings->ReadStream(QStringLiteral("Missing"), target);
    ADD_FAILURE() << "a missing stream was read";
  } catch (const EnxBaseException &e) {
    EXPECT_EQ(e.ErrorCode(), nx::err::UnknownStream);
    EXPECT_TRUE(e.Message().contains(QLatin1String("12007"))) << e.Message().toStdString();
  }
  EXPECT_EQ(ReadTableStreamText(Settings.get(), QStringLiteral("Kept")), QStringLiteral("keep me"));
  EXPECT_TRUE(Box.Requests().empty());  // a missing stream is no unexpected state
}

TEST_F(TableStreamTest, TimeStampedTextsCarryTheirDateAndAForeignTextIsReported) {
  const TDateTime stamp = EncodeDateTime(2024, 11, 28, 17, 5, 9, 0);
  ASSERT_TRUE(
      WriteDateStringToStream(Settings.get(), QStringLiteral("Memo"), stamp, QStringLiteral("Grüße")));
  EXPECT_EQ(ReadTableStreamText(Settings.get(), QStringLiteral("Memo")),
            QStringLiteral("*KT*20241128170509Grüße"));

  ASSERT_TRUE(WriteTableStreamText(Settings.get(), QStringLiteral("Stamped empty"),
                                   QStringLiteral("*KT*20240101000000")));
  ASSERT_TRUE(WriteTableStreamText(Settings.get(), QStringLiteral("Empty"), QString()));
  ASSERT_TRUE(WriteTableStreamText(Settings.get(), QStringLiteral("Lower marker"),
                                   QStringLiteral("*kt*20240101000000x")));
  struct Case {
    const char *Name;
    TDateTime Date;
    const char *Text;
    bool Reported;
  } cases[] = {
      {"Memo", stamp, "Grüße", false},
      {"Stamped empty", EncodeDateTime(2024, 1, 1, 0, 0, 0, 0), "", false},
      {"Empty", 0, "", false},
      {"Lower marker", 0, "*kt*20240101000000x", true},  // the marker's letter case is exact
  };
  for (const Case &c : cases) {
    const size_t boxes = Box.Requests().size();
    if (c.Reported) {  // one report per read
      Box.QueueAnswer(MessageTools::IDNO);
      Box.QueueAnswer(MessageTools::IDNO);
    }
    TDateTime date = -1;
    QString text = QStringLiteral("old");
    const QString result = ReadDateStringFromStream(Settings.get(), QString::fromUtf8(c.Name), date, text);
    EXPECT_EQ(result, QString::fromUtf8(c.Text)) << c.Name;
    EXPECT_EQ(text, result) << c.Name;
    EXPECT_DOUBLE_EQ(date, c.Date) << c.Name;
    EXPECT_EQ(ReadTextFromDateStream(Settings.get(), QString::fromUtf8(c.Name)), result) << c.Name;
    if (c.Reported) {
      ASSERT_EQ(Box.Requests().size(), boxes + 2) << c.Name;
      EXPECT_TRUE(Box.Requests()[boxes].Text.contains(QLatin1String("StreamTime-Marker not found")));
      EXPECT_TRUE(Box.Requests()[boxes].Text.contains(QLatin1String("'ReadDateStringFromStream'")));
    } else {
      EXPECT_EQ(Box.Requests().size(), boxes) << c.Name;
    }
  }
}

TEST_F(TableStreamTest, AnInactiveTableIsReportedAndNothingIsSent) {
  Write(*Settings, QStringLiteral("Layout"), "x");
  Settings->Close();
  TMemoryStream stream;
  struct Case {
    const char *Function;
    const char *Message;
    std::function<bool()> Call;
  } cases[] = {
      {"TableStreamExists", "Read on inactive Dataset",
       [&] { return TableStreamExists(Settings.get(), QStringLiteral("Layout")); }},
      {"WriteTableStream", "Write on inactive Dataset",
       [&] { return WriteTableStream(Settings.get(), QStringLiteral("Layout"), stream); }},
      {"ReadTableStream", "Write on inactive Dataset",
       [&] { return ReadTableStream(Settings.get(), QStringLiteral("Layout"), stream); }},
      {"ReadTableStream", "Write on inactive Dataset",
       [&] { return ReadTableStream(nullptr, QStringLiteral("Layout"), stream); }},
  };
  for (const Case &c : cases) {
    Box.QueueAnswer(MessageTools::IDNO);
    const size_t boxes = Box.Requests().size();
    EXPECT_FALSE(c.Call()) << c.Function;
    ASSERT_EQ(Box.Requests().size(), boxes + 1) << c.Function;
    const QString text = Box.Requests().back().Text;
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.Message)) && text.contains(QString::fromUtf8(c.Function)))
        << text.toStdString();
  }
  EXPECT_EQ(stream.Size(), 0);
  QStringList names;
  EXPECT_THROW(Settings->GetStreamList(names), EDatabaseError);
  Settings->Open();
  EXPECT_EQ(ReadAll(*Settings, QStringLiteral("Layout")),
            QByteArray("x"));  // the refused write changed nothing
}

}  // namespace

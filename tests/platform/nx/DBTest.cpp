#include "nx/DB.h"

#include <gtest/gtest.h>

namespace {

// A small in-memory table: id, name, amount, when, flag, notes (memo), data (BLOB).
class DataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs() = {{QStringLiteral("id"), ftInteger, 0, true},
                      {QStringLiteral("Name"), ftString, 40},
                      {QStringLiteral("amount"), ftFloat},
                      {QStringLiteral("when"), ftDateTime},
                      {QStringLiteral("flag"), ftBoolean},
                      {QStringLiteral("notes"), ftMemo},
                      {QStringLiteral("data"), ftBlob}};
    ds.Open();
  }
  void AddRow(int id, const QString &name) {
    ds.Append();
    ds.FieldByName(QStringLiteral("id"))->SetAsInteger(id);
    ds.FieldByName(QStringLiteral("name"))->SetAsString(name);
    ds.Post();
  }
  QString Names() {
    QStringList names;
    for (ds.First(); !ds.Eof(); ds.Next()) names << ds.FieldByName(QStringLiteral("name"))->AsString();
    return names.join(QLatin1Char(','));
  }
  TMemDataSet ds;
};

TEST_F(DataSetTest, StatesFollowOpenEditInsertPostCancelClose) {
  TMemDataSet closed;
  EXPECT_EQ(closed.State(), dsInactive);
  EXPECT_THROW(closed.First(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.IsEmpty());

  ds.Append();
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName(QStringLiteral("id"))->SetAsInteger(1);
  ds.Cancel();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 0);

  AddRow(1, QStringLiteral("a"));
  ds.Edit();
  EXPECT_EQ(ds.State(), dsEdit);
  ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("changed"));
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("a"));

  // Setting a field outside edit or insert mode is refused, the value stays.
  EXPECT_THROW(ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("x")), EDatabaseError);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("a"));

  // An open edit is posted before moving.
  ds.Edit();
  ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("b"));
  ds.First();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("b"));

  ds.Close();
  EXPECT_EQ(ds.State(), dsInactive);
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_THROW(ds.FieldByName(QStringLiteral("name")), EDatabaseError);
}

TEST_F(DataSetTest, NavigationOverRecords) {
  AddRow(1, QStringLiteral("a"));
  AddRow(2, QStringLiteral("b"));
  AddRow(3, QStringLiteral("c"));
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(Names(), QStringLiteral("a,b,c"));
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);  // Next at the end keeps the last record current
  ds.First();
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  ds.Last();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 3);
  EXPECT_TRUE(ds.Eof());
  EXPECT_FALSE(ds.Bof());
  QStringList backwards;
  for (ds.Last(); !ds.Bof(); ds.Prior()) backwards << ds.FieldByName(QStringLiteral("name"))->AsString();
  EXPECT_EQ(backwards, QStringList({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
  ds.Last();
  ds.Prior();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), 2);
  EXPECT_FALSE(ds.Eof());

  // Insert puts the new record before the current one; Delete removes the current one.
  ds.Insert();
  ds.FieldByName(QStringLiteral("id"))->SetAsInteger(9);
  ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("x"));
  ds.Post();
  EXPECT_EQ(Names(), QStringLiteral("a,x,b,c"));
  ASSERT_TRUE(ds.Locate(QStringLiteral("id"), 9));
  ds.Delete();
  EXPECT_EQ(Names(), QStringLiteral("a,b,c"));
  ds.Last();
  ds.Delete();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("b"));
}

TEST_F(DataSetTest, EditOnEmptyDataSetInsertsAndDeleteOnEmptyFails) {
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  ds.Edit();
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName(QStringLiteral("id"))->SetAsInteger(5);
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(DataSetTest, FieldConversions) {
  ds.Append();
  TField *id = ds.FieldByName(QStringLiteral("ID"));
  TField *name = ds.FindField(QStringLiteral("name"));
  TField *amount = ds.FieldByName(QStringLiteral("amount"));
  TField *when = ds.FieldByName(QStringLiteral("when"));
  TField *flag = ds.FieldByName(QStringLiteral("flag"));
  EXPECT_EQ(ds.FindField(QStringLiteral("missing")), nullptr);
  EXPECT_THROW(ds.FieldByName(QStringLiteral("missing")), EDatabaseError);

  // A new record's fields are null and read as the neutral value of each type.
  for (TField *f : {id, name, amount, when, flag}) EXPECT_TRUE(f->IsNull()) << f->FieldName().toStdString();
  EXPECT_EQ(id->AsInteger(), 0);
  EXPECT_EQ(name->AsString(), QString());
  EXPECT_FALSE(flag->AsBoolean());

  id->SetAsString(QStringLiteral(" 42 "));
  EXPECT_EQ(id->AsInteger(), 42);
  EXPECT_EQ(id->AsString(), QStringLiteral("42"));
  EXPECT_DOUBLE_EQ(id->AsFloat(), 42.0);
  EXPECT_THROW(id->SetAsString(QStringLiteral("4x")), EConvertError);
  EXPECT_EQ(id->AsInteger(), 42);

  amount->SetAsFloat(2.5);
  EXPECT_EQ(amount->AsString(), QStringLiteral("2.5"));
  EXPECT_EQ(amount->AsInteger(), 3);  // rounded half away from zero

  name->SetAsString(QStringLiteral("17"));
  EXPECT_EQ(name->AsInteger(), 17);
  name->SetAsString(QStringLiteral("abc"));
  EXPECT_THROW(name->AsInteger(), EConvertError);
  EXPECT_THROW(name->AsFloat(), EConvertError);
  EXPECT_THROW(name->AsBoolean(), EConvertError);
  name->SetAsString(QStringLiteral("true"));
  EXPECT_TRUE(name->AsBoolean());
  name->SetAsString(QStringLiteral("9999999999"));
  EXPECT_THROW(name->AsInteger(), EConvertError);
  EXPECT_EQ(name->AsLargeInt(), 9999999999LL);

  // Date-times are days since 1899-12-30 with the time of day as fraction.
  when->SetAsString(QStringLiteral("2024-03-01 12:00:00"));
  EXPECT_DOUBLE_EQ(when->AsDateTime(), 45352.5);
  EXPECT_EQ(when->AsString(), QStringLiteral("2024-03-01 12:00:00"));
  when->SetAsDateTime(2.0);
  EXPECT_EQ(when->AsString(), QStringLiteral("1900-01-01"));
  EXPECT_THROW(when->SetAsString(QStringLiteral("yesterday")), EConvertError);

  flag->SetAsBoolean(true);
  EXPECT_EQ(flag->AsString(), QStringLiteral("True"));
  EXPECT_EQ(flag->AsInteger(), 1);

  id->Clear();
  EXPECT_TRUE(id->IsNull());
  // The required id is missing: Post refuses and the record stays in insert mode.
  EXPECT_THROW(ds.Post(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsInsert);
}

TEST_F(DataSetTest, MemoAndBlobValues) {
  ds.Append();
  ds.FieldByName(QStringLiteral("id"))->SetAsInteger(1);
  ds.FieldByName(QStringLiteral("notes"))->SetAsString(QStringLiteral("[LogHandler]\r\nLevel=\u00c4"));
  auto *data = dynamic_cast<TBlobField *>(ds.FieldByName(QStringLiteral("data")));
  ASSERT_NE(data, nullptr);
  data->SetAsBytes(QByteArray("\x00\x01\x02\x03\x04", 5));
  ds.Post();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("notes"))->AsString(),
            QStringLiteral("[LogHandler]\r\nLevel=\u00c4"));
  EXPECT_EQ(data->BlobSize(), 5);
  EXPECT_EQ(data->ReadChunk(3, 10), QByteArray("\x03\x04", 2));
  EXPECT_EQ(data->ReadChunk(5, 1), QByteArray());
  EXPECT_THROW(data->ReadChunk(-1, 1), EArgumentException);
  EXPECT_EQ(data->Value().toByteArray(), QByteArray("\x00\x01\x02\x03\x04", 5));

  TMemoryStream source;
  source.WriteBytes("abcdef");
  source.SetPosition(2);
  ds.Edit();
  data->LoadFromStream(source);  // takes the rest of the stream
  ds.Post();
  EXPECT_EQ(data->AsBytes(), QByteArray("cdef"));
}

// A dataset whose BLOB values stay "on the server": reads are served from a buffer and counted.
class LazyBlobDataSet : public TDataSet {
 public:
  QByteArray Server;
  QVector<QPair<int64_t, int64_t>> Reads;
  int64_t MaxChunk = 3;

 protected:
  void InternalOpen() override {
    FieldDefs() = {{QStringLiteral("FileZip"), ftBlob}};
    SetRecords({{QVariant::fromValue(TBlobHandle{7, Server.size()})}});
  }
  QByteArray ReadBlob(const TBlobHandle &handle, int64_t offset, int64_t count) override {
    EXPECT_EQ(handle.Id, 7);
    Reads.append({offset, count});
    return Server.mid(offset, std::min(count, MaxChunk));
  }
};

TEST(LazyBlob, ReadsInChunksOnlyWhenAsked) {
  LazyBlobDataSet ds;
  ds.Server = QByteArray("0123456789");
  ds.Open();
  auto *blob = static_cast<TBlobField *>(ds.FieldByName(QStringLiteral("filezip")));
  EXPECT_EQ(blob->BlobSize(), 10);
  EXPECT_TRUE(ds.Reads.isEmpty());
  EXPECT_EQ(blob->ReadChunk(8, 100), QByteArray("89"));
  EXPECT_EQ(ds.Reads.last(), qMakePair(int64_t(8), int64_t(2)));  // never asks past the end
  EXPECT_EQ(blob->AsBytes(), ds.Server);

  // Streams read the value piece by piece, as far as the reader asks.
  ds.Reads.clear();
  auto stream = blob->CreateBlobStream();
  EXPECT_EQ(stream->Size(), 10);
  stream->SetPosition(4);
  EXPECT_EQ(stream->ReadBytes(5), QByteArray("45678"));  // 3 + 2 bytes from the server
  EXPECT_EQ(ds.Reads.size(), 2);
  EXPECT_THROW(stream->ReadBytes(2), EReadError);  // only one byte left
  EXPECT_THROW(stream->WriteBytes("x"), EWriteError);
  TMemoryStream copy;
  blob->SaveToStream(copy);
  EXPECT_EQ(copy.Size(), 10);
  copy.SetPosition(0);
  EXPECT_EQ(copy.ReadBytes(10), ds.Server);
  // A server that delivers less than it announced is an error, not a short value.
  ds.Close();
  ds.Server = QByteArray("0123");
  ds.Open();
  ds.MaxChunk = 2;
  ds.Server.truncate(2);  // the handle still announces 4 bytes
  EXPECT_THROW(static_cast<TBlobField *>(ds.FieldByName(QStringLiteral("filezip")))->AsBytes(), EReadError);
  // The same value is never used as a locate key.
  EXPECT_FALSE(ds.Locate(QStringLiteral("FileZip"), QByteArray("0123")));
}

TEST_F(DataSetTest, Locate) {
  AddRow(1, QStringLiteral("Alpha"));
  AddRow(2, QStringLiteral("beta"));
  AddRow(3, QStringLiteral("Beta"));
  ds.Append();
  ds.FieldByName(QStringLiteral("id"))->SetAsInteger(4);
  ds.Post();  // name stays null

  struct Case {
    const char *keys;
    QVariant values;
    TLocateOptions options;
    int expectedId;  // 0: not found
  };
  const Case cases[] = {
      {"name", QStringLiteral("Beta"), 0, 3},
      {"name", QStringLiteral("BETA"), 0, 0},
      {"name", QStringLiteral("BETA"), loCaseInsensitive, 2},
      {"name", QStringLiteral("Al"), 0, 0},
      {"name", QStringLiteral("al"), loCaseInsensitive | loPartialKey, 1},
      {"id", QStringLiteral("2"), 0, 2},
      {"id", 3, 0, 3},
      {"id", QStringLiteral("x"), 0, 0},
      {"id;name", QVariantList{3, QStringLiteral("Beta")}, 0, 3},
      {"id;name", QVariantList{2, QStringLiteral("Beta")}, 0, 0},
      {"name", QVariant(), 0, 4},
  };
  for (const Case &c : cases) {
    ds.First();
    const bool found = ds.Locate(QString::fromLatin1(c.keys), c.values, c.options);
    EXPECT_EQ(found, c.expectedId != 0) << c.keys << " " << c.values.toString().toStdString();
    // Without a match the position does not move.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), found ? c.expectedId : 1) << c.keys;
  }
  EXPECT_THROW(ds.Locate(QStringLiteral("nope"), 1), EDatabaseError);
  EXPECT_THROW(ds.Locate(QStringLiteral("id;name"), 1), EDatabaseError);
}

TEST_F(DataSetTest, FilterExpressionsAreRefusedNotIgnored) {
  AddRow(1, QStringLiteral("a"));
  ds.SetFiltered(true);  // without an expression filtering changes nothing
  EXPECT_THROW(ds.SetFilter(QStringLiteral("name = 'b'")), EDatabaseError);
  EXPECT_EQ(ds.Filter(), QString());
  ds.SetFiltered(false);
  ds.SetFilter(QStringLiteral("name = 'b'"));  // not filtering: the text is only kept
  EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
  EXPECT_FALSE(ds.Filtered());
  ds.Close();
  ds.SetFiltered(true);
  EXPECT_THROW(ds.Open(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsInactive);
  ds.SetFilter(QString());
  ds.Open();
  EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DataSetTest, EventsInOrderAndBeforePostCanFillFieldsOrAbort) {
  QStringList log;
  ds.BeforePost = [&](TDataSet *d) {
    log << QStringLiteral("BeforePost:%1").arg(d->State());
    if (d->State() == dsInsert && d->FieldByName(QStringLiteral("flag"))->IsNull())
      d->FieldByName(QStringLiteral("flag"))->SetAsBoolean(true);
    if (d->FieldByName(QStringLiteral("name"))->AsString() == QStringLiteral("abort"))
      throw EAbort(QString());
  };
  ds.AfterPost = [&](TDataSet *) { log << QStringLiteral("AfterPost"); };
  ds.AfterClose = [&](TDataSet *d) { log << QStringLiteral("AfterClose:%1").arg(d->State()); };
  ds.AfterOpen = [&](TDataSet *d) { log << QStringLiteral("AfterOpen:%1").arg(d->State()); };

  AddRow(1, QStringLiteral("a"));
  EXPECT_TRUE(ds.FieldByName(QStringLiteral("flag"))->AsBoolean());
  ds.Edit();
  ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("abort"));
  EXPECT_THROW(ds.Post(), EAbort);
  EXPECT_EQ(ds.State(), dsEdit);
  ds.Cancel();
  ds.Close();
  ds.Open();
  EXPECT_EQ(log, QStringList({QStringLiteral("BeforePost:3"), QStringLiteral("AfterPost"),
                              QStringLiteral("BeforePost:2"), QStringLiteral("AfterClose:0"),
                              QStringLiteral("AfterOpen:1")}));
  // An in-memory dataset starts empty again after reopening.
  EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(DataSetTest, DataSourcePassesChangesWhileEnabled) {
  TDataSource source;
  source.SetDataSet(&ds);
  int data = 0, state = 0;
  QObject::connect(&source, &TDataSource::DataChanged, [&] { ++data; });
  QObject::connect(&source, &TDataSource::StateChanged, [&] { ++state; });
  AddRow(1, QStringLiteral("a"));
  EXPECT_EQ(state, 2);  // browse -> insert -> browse
  EXPECT_GT(data, 0);
  EXPECT_EQ(source.State(), dsBrowse);

  source.SetEnabled(false);
  data = state = 0;
  AddRow(2, QStringLiteral("b"));
  EXPECT_EQ(data, 0);
  EXPECT_EQ(state, 0);

  source.SetDataSet(nullptr);
  EXPECT_EQ(source.State(), dsInactive);
}

TEST_F(DataSetTest, RecNoMovesAndDisplayRecordReadsWithoutMoving) {
  AddRow(1, QStringLiteral("a"));
  AddRow(2, QStringLiteral("b"));
  AddRow(3, QStringLiteral("c"));
  int scrolls = 0, changes = 0;
  ds.AfterScroll = [&](TDataSet *) { ++scrolls; };
  QObject::connect(&ds, &TDataSet::DataChanged, [&] { ++changes; });
  ds.SetRecNo(2);
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(scrolls, 1);
  EXPECT_FALSE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  for (int outside : {0, -1, 4, 2}) ds.SetRecNo(outside);  // out of range, or already there
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(scrolls, 1);

  // Another record reads through the fields while the cursor stays; the record being edited reads its
  // edit buffer, the others their stored values.
  scrolls = changes = 0;
  ds.Edit();
  ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("edited"));
  changes = 0;
  const QStringList expected = {QStringLiteral("a"), QStringLiteral("edited"), QStringLiteral("c")};
  for (int i = 0; i < 3; ++i) {
    const int old = ds.SetDisplayRecord(i);
    EXPECT_EQ(old, -1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), expected[i]) << i;
    ds.SetDisplayRecord(old);
  }
  EXPECT_EQ(ds.SetDisplayRecord(7), -1);  // outside the records: the current record reads
  EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("edited"));
  EXPECT_EQ(ds.SetDisplayRecord(-1), 7);
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(ds.RecNo(), 2);
  ds.Post();

  // Closing forgets the display record.
  ds.SetDisplayRecord(0);
  ds.Close();
  ds.Open();
  AddRow(9, QStringLiteral("z"));
  AddRow(8, QStringLiteral("y"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("y"));
}

}  // namespace

#include <QFile>
#include <cstring>

#include <gtest/gtest.h>

#include <QResource>

#include "TestSupport.h"
#include "rtl/Classes.h"
#include "rtl/WinError.h"

TEST(MemoryStream, ReadWriteSeekAndGrow) {
  TMemoryStream s;
  s.WriteBytes("hello");
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(s.Position(), 5);
  s.SetPosition(8);  // behind the end: the gap is filled with zeros on write
  s.WriteBytes("!");
  EXPECT_EQ(s.Bytes(), QByteArray("hello\0\0\0!", 9));
  EXPECT_EQ(s.Seek(-4, soEnd), 5);
  char buffer[8] = {};
  EXPECT_EQ(s.Read(buffer, 8), 4);  // a short Read is allowed, it reports what it moved
  EXPECT_EQ(s.Read(buffer, 8), 0);
  EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
  EXPECT_THROW(s.Seek(INT64_MAX, soEnd), EStreamError);  // overflow is no position
  const int64_t before = s.Position();
  s.SetPosition(INT64_MAX - 1);
  EXPECT_THROW(s.WriteBuffer("xy", 2), EOutOfMemory);  // a position nowhere near real data
  EXPECT_EQ(s.Size(), 9);
  s.SetPosition(before);
  s.SetSize(2);
  EXPECT_EQ(s.Position(), 2);
  EXPECT_EQ(s.Bytes(), QByteArray("he"));
  EXPECT_EQ(std::memcmp(s.Memory(), "he", 2), 0);
  // Bytes cut off and then grown again, by a write behind the end or by SetSize, read as zeros.
  s.SetPosition(4);
  s.WriteBytes("!");
  EXPECT_EQ(s.Bytes(), QByteArray("he\0\0!", 5));
  s.SetSize(1);
  s.SetSize(3);
  EXPECT_EQ(s.Bytes(), QByteArray("h\0\0", 3));
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(MemoryStream, ShortReadBufferIsAFailureNotASilentSuccess) {
  TBytesStream s(QByteArray("abc"));
  char buffer[4] = {};
  EXPECT_THROW(s.ReadBuffer(buffer, 4), EReadError);
  s.SetPosition(0);
  EXPECT_THROW(s.ReadBytes(4), EReadError);
  EXPECT_EQ(s.Position(), 0);  // the length was refused before anything was read
  EXPECT_THROW(s.ReadBytes(int64_t(1) << 50), EReadError);
  EXPECT_EQ(s.ReadBytes(3), QByteArray("abc"));
  EXPECT_THROW(s.ReadBuffer(buffer, -1), EReadError);
}

TEST(Streams, CopyFromCopiesAllOrExactlyTheCount) {
  TBytesStream source(QByteArray(70000, 'x') + QByteArray("end"));
  source.SetPosition(10);
  TMemoryStream all;
  EXPECT_EQ(all.CopyFrom(source, 0), 70003);  // 0 = the whole source from its start
  EXPECT_EQ(all.Bytes(), source.Bytes());

  source.SetPosition(70000);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(source, 3), 3);
  EXPECT_EQ(part.Bytes(), QByteArray("end"));

  source.SetPosition(70001);
  TMemoryStream tooMuch;
  EXPECT_THROW(tooMuch.CopyFrom(source, 3), EReadError);
  EXPECT_EQ(tooMuch.Size(), 0);  // nothing half-copied
  EXPECT_THROW(tooMuch.CopyFrom(source, -1), EReadError);
}

TEST(FileStream, CreateWriteReopenAndResize) {
  const QString path = testsupport::MakeTempFolder(QStringLiteral("fs")) + QStringLiteral("/a.bin");
  {
    TFileStream f(path, fmCreate | fmShareExclusive);
    f.WriteBytes("0123456789");
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(f.FileName(), path);
  }
  {
    TFileStream f(path, fmOpenReadWrite);
    EXPECT_EQ(f.Seek(-3, soEnd), 7);
    EXPECT_EQ(f.ReadBytes(3), QByteArray("789"));
    f.SetSize(4);
    EXPECT_EQ(f.Position(), 4);
    f.WriteBytes("X");
  }
  {
    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.ReadBytes(f.Size()), QByteArray("0123X"));
    char c;
    EXPECT_EQ(f.Write("z", 1), 0);  // opened for reading only
    EXPECT_THROW(f.WriteBuffer("z", 1), EWriteError);
    EXPECT_THROW(f.ReadBuffer(&c, 1), EReadError);
  }
  {
    TFileStream f(path, fmCreate);  // empties the file
    EXPECT_EQ(f.Size(), 0);
  }
}

TEST(FileStream, OpenFailuresRaiseWithSystemTextAndLastError) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("fserr"));
  struct {
    QString path;
    uint16_t mode;
    int32_t code;
    bool create;
  } cases[] = {
      {folder + QStringLiteral("/missing.bin"), fmOpenRead, ERROR_FILE_NOT_FOUND, false},
      {folder + QStringLiteral("/no/such/dir/x"), fmCreate, ERROR_FILE_NOT_FOUND, true},
      {folder, fmOpenRead, ERROR_ACCESS_DENIED, false},  // a folder is no file
      {QString(), fmOpenRead, ERROR_FILE_NOT_FOUND, false},
  };
  for (const auto &c : cases) {
    SetLastError(0);
    try {
      TFileStream f(c.path, c.mode);
      ADD_FAILURE() << "opened " << c.path.toStdString();
    } catch (const EFCreateError &e) {
      EXPECT_TRUE(c.create) << c.path.toStdString();
      EXPECT_EQ(e.Message(),
                QStringLiteral("Cannot create file \"%1\". %2").arg(c.path, SysErrorMessage(c.code)));
    } catch (const EFOpenError &e) {
      EXPECT_FALSE(c.create) << c.path.toStdString();
      EXPECT_EQ(e.Message(),
                QStringLiteral("Cannot open file \"%1\". %2").arg(c.path, SysErrorMessage(c.code)));
    }
    EXPECT_EQ(GetLastError(), c.code) << c.path.toStdString();
  }
}

TEST(MemoryStream, LoadAndSaveFiles) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("ms"));
  TBytesStream s(QByteArray("\x00\x01\xFFzz", 5));
  s.SaveToFile(folder + QStringLiteral("/m.bin"));
  TMemoryStream t;
  t.LoadFromFile(folder + QStringLiteral("/m.bin"));
  EXPECT_EQ(t.Bytes(), s.Bytes());
  EXPECT_EQ(t.Position(), 0);
  EXPECT_THROW(t.LoadFromFile(folder + QStringLiteral("/none.bin")), EFOpenError);
}

TEST(StringStream, EncodesItsText) {
  struct {
    TEncoding encoding;
    QByteArray bytes;
  } cases[] = {{TEncoding::UTF8, QByteArray("\xC3\xA4\xE2\x82\xAC")},
               {TEncoding::ANSI, QByteArray("\xE4\x80")},
               {TEncoding::Unicode, QByteArray("\xE4\x00\xAC\x20", 4)},
               {TEncoding::BigEndianUnicode, QByteArray("\x00\xE4\x20\xAC", 4)}};
  const QString text = QStringLiteral("\u00e4\u20ac");
  for (const auto &c : cases) {
    TStringStream s(text, c.encoding);
    EXPECT_EQ(s.Bytes(), c.bytes);
    EXPECT_EQ(s.DataString(), text);
    EXPECT_EQ(s.ReadString(100), text);
  }
  TStringStream s;
  s.WriteString(QStringLiteral("ab"));
  s.WriteString(QStringLiteral("c"));
  EXPECT_EQ(s.DataString(), QStringLiteral("abc"));
  EXPECT_EQ(DecodeText(QByteArray("a\x00"
                                  "b",
                                  3),
                       TEncoding::Unicode),
            QStringLiteral("a\uFFFD"));
}

namespace {

// A resource tree in the resource compiler's binary form (version 1) with one file, ":/<folder>/<name>",
// whose data claims zlib compression but is no zlib stream: a resource that is there and cannot be read.
QByteArray BrokenResourceTree(const QString &folder, const QString &name) {
  auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v >> 8)).append(char(v & 0xff)); };
  auto u32 = [](QByteArray &b, quint32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.append(char((v >> shift) & 0xff));
  };
  auto hash = [](const QString &text) {
    quint32 h = 0;
    for (const QChar c : text) {
      h = (h << 4) + c.unicode();
      h ^= (h & 0xf0000000) >> 23;
      h &= 0x0fffffff;
    }
    return h;
  };
  QByteArray names;
  auto addName = [&](const QString &text) {
    const quint32 at = quint32(names.size());
    u16(names, quint16(text.size()));
    u32(names, hash(text));
    for (const QChar c : text) u16(names, c.unicode());
    return at;
  };
  const quint32 folderName = addName(folder);
  const quint32 fileName = addName(name);
  QByteArray tree;
  u32(tree, 0);  // the root: a folder with one child
  u16(tree, 2);
  u32(tree, 1);
  u32(tree, 1);
  u32(tree, folderName);  // the folder
  u16(tree, 2);
  u32(tree, 1);
  u32(tree, 2);
  u32(tree, fileName);  // the file: compressed, no territory, the C locale, data at 0
  u16(tree, 1);
  u16(tree, 0);
  u16(tree, 1);
  u32(tree, 0);
  QByteArray data;
  const QByteArray broken = QByteArray("\0\0\0\x40", 4) + QByteArray("no zlib stream here");
  u32(data, quint32(broken.size()));
  data += broken;
  QByteArray blob("qres");
  u32(blob, 1);
  u32(blob, 20);
  u32(blob, quint32(20 + tree.size()));
  u32(blob, quint32(20 + tree.size() + data.size()));
  return blob + tree + data + names;
}

}  // namespace

TEST(ResourceStream, ADamagedResourceIsNotReportedMissing) {
  static const QByteArray tree = BrokenResourceTree(QStringLiteral("brokenres"), QStringLiteral("DICT"));
  const auto *bytes = reinterpret_cast<const uchar *>(tree.constData());
  ASSERT_TRUE(QResource::registerResource(bytes));
  ASSERT_TRUE(QResource(QStringLiteral(":/brokenres/DICT")).isValid()) << "the tree is read";
  try {
    TResourceStream r(QStringLiteral(":/brokenres/DICT"));
    ADD_FAILURE() << "read " << r.Size() << " bytes";
  } catch (const EReadError &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("damaged"))) << e.Message().toStdString();
  }
  EXPECT_THROW(TResourceStream(QStringLiteral(":/brokenres/OTHER")), EResNotFound);
  QResource::unregisterResource(bytes);
}

TEST(ResourceStream, ReadsAResourceByNameAndIsReadOnly) {
  EXPECT_THROW(TResourceStream(QStringLiteral("NO_SUCH_RESOURCE")), EResNotFound);
  for (const QString &name : {QStringLiteral("TEST_RESOURCE"), QStringLiteral(":/res/TEST_RESOURCE")}) {
    TResourceStream r(name);
    EXPECT_EQ(r.ReadBytes(r.Size()), QByteArray("resource bytes\n"));
    EXPECT_THROW(r.WriteBuffer("x", 1), EStreamError);
    EXPECT_THROW(r.SetSize(0), EStreamError);
  }
}

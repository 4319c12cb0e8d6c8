#include <gtest/gtest.h>

#include "TestSupport.h"
#include "rtl/Classes.h"

namespace {
QStringList Items(const TStrings &list) {
  return list.ToStringList();
}
}  // namespace

TEST(StringList, IndexOutOfBoundsRaisesWithTheIndex) {
  TStringList list;
  list.Add(QStringLiteral("a"));
  const std::function<void()> calls[] = {
      [&] { list.Strings(1); },     [&] { list.Strings(-1); },
      [&] { list.Delete(1); },      [&] { list.SetStrings(5, QStringLiteral("x")); },
      [&] { list.Objects(1); },     [&] { list.Insert(2, QStringLiteral("x")); },
      [&] { list.Exchange(0, 1); }, [&] { list.Move(0, 1); },
  };
  const int indices[] = {1, -1, 1, 5, 1, 2, 1, 1};
  for (size_t i = 0; i < std::size(calls); ++i) {
    try {
      calls[i]();
      ADD_FAILURE() << "call " << i << " did not raise";
    } catch (const EStringListError &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(indices[i])) << i;
    }
  }
  EXPECT_EQ(Items(list), QStringList{QStringLiteral("a")});
}

TEST(StringList, TextSplitsAtEveryLineBreakAndJoinsWithCrLf) {
  struct {
    QString text;
    QStringList items;
  } cases[] = {
      {QStringLiteral("a\r\nb\nc\rd"), {"a", "b", "c", "d"}},
      {QStringLiteral("a\r\n"), {"a"}},
      {QStringLiteral("a\r\n\r\n"), {"a", ""}},
      {QStringLiteral("\n"), {""}},
      {QString(), {}},
      {QStringLiteral("a\n\rb"), {"a", "", "b"}},
  };
  TStringList list;
  for (const auto &c : cases) {
    list.SetText(c.text);
    EXPECT_EQ(Items(list), c.items) << c.text.toStdString();
  }
  list.SetText(QStringLiteral("x\ny"));
  EXPECT_EQ(list.Text(), QStringLiteral("x\r\ny\r\n"));
}

TEST(StringList, CommaTextQuotesWhatNeedsIt) {
  TStringList list;
  list.AddStrings(QStringList{"plain", "with blank", "a,b", "say \"hi\"", ""});
  EXPECT_EQ(list.CommaText(), QStringLiteral("plain,\"with blank\",\"a,b\",\"say \"\"hi\"\"\","));
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_EQ(Items(back), Items(list));
  TStringList single;
  single.Add(QString());
  EXPECT_EQ(single.CommaText(), QStringLiteral("\"\""));
}

TEST(StringList, DelimitedTextParsing) {
  struct {
    QString text;
    QChar delimiter;
    bool strict;
    QStringList items;
  } cases[] = {
      {QStringLiteral("a b,c"), u',', false, {"a", "b", "c"}},
      {QStringLiteral("a b,c"), u',', true, {"a b", "c"}},
      {QStringLiteral("  a , b  "), u',', false, {"a", "b"}},
      {QStringLiteral("a,"), u',', false, {"a", ""}},
      {QStringLiteral("a,,b"), u',', true, {"a", "", "b"}},
      {QStringLiteral("\"x;y\";z"), u';', true, {"x;y", "z"}},
      {QStringLiteral("\"un\"\"closed"), u';', true, {"un\"closed"}},
      {QStringLiteral("a\x01\x02,b"), u',', false, {"a", "b"}},
      {QString(QChar(0)) + QStringLiteral("a"), u',', false, {"a"}},
  };
  for (const auto &c : cases) {
    TStringList list;
    list.SetDelimiter(c.delimiter);
    list.SetStrictDelimiter(c.strict);
    list.SetDelimitedText(c.text);
    EXPECT_EQ(Items(list), c.items) << c.text.toStdString();
  }
  TStringList list;
  list.SetDelimiter(u';');
  list.SetStrictDelimiter(true);
  list.AddStrings(QStringList{"a b", "c;d"});
  EXPECT_EQ(list.DelimitedText(), QStringLiteral("a b;\"c;d\""));
  EXPECT_EQ(list.CommaText(), QStringLiteral("\"a b\",c;d"));  // comma text has its own settings
  EXPECT_EQ(list.Delimiter(), QChar(u';'));
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  list.AddStrings(QStringList{"Server=alpha", "noseparator", "Port=16300", "server=beta", "Empty="});
  EXPECT_EQ(list.Names(0), QStringLiteral("Server"));
  EXPECT_EQ(list.Names(1), QString());
  EXPECT_EQ(list.Values(QStringLiteral("SERVER")), QStringLiteral("alpha"));  // first match, case ignored
  EXPECT_EQ(list.IndexOfName(QStringLiteral("port")), 2);
  EXPECT_EQ(list.IndexOfName(QStringLiteral("noseparator")), -1);
  EXPECT_EQ(list.ValueFromIndex(1), QString());
  EXPECT_EQ(list.ValueFromIndex(2), QStringLiteral("16300"));
  list.SetValues(QStringLiteral("Port"), QStringLiteral("1"));
  EXPECT_EQ(list[2], QStringLiteral("Port=1"));
  list.SetValues(QStringLiteral("New"), QStringLiteral("v=w"));
  EXPECT_EQ(list.Values(QStringLiteral("new")), QStringLiteral("v=w"));
  list.SetValues(QStringLiteral("Server"), QString());       // empty value deletes the pair
  EXPECT_EQ(list.IndexOfName(QStringLiteral("Server")), 2);  // now "server=beta"
  list.SetValueFromIndex(0, QStringLiteral("zz"));
  EXPECT_EQ(list[0], QStringLiteral("=zz"));
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOfName(QStringLiteral("Server")), -1);
}

TEST(StringList, SortedListsFindAndHandleDuplicates) {
  TStringList list;
  list.AddStrings(QStringList{"delta", "Alpha", "charlie", "bravo"});
  list.SetSorted(true);
  EXPECT_EQ(Items(list), (QStringList{"Alpha", "bravo", "charlie", "delta"}));
  int index = -1;
  EXPECT_TRUE(list.Find(QStringLiteral("CHARLIE"), index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.Find(QStringLiteral("c"), index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(list.Add(QStringLiteral("ALPHA")), 0);  // dupIgnore: the existing index
  EXPECT_EQ(list.Count(), 4);
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add(QStringLiteral("bravo")), EStringListError);
  list.SetDuplicates(dupAccept);
  list.Add(QStringLiteral("bravo"));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.IndexOf(QStringLiteral("echo")), -1);
  EXPECT_EQ(list.Add(QStringLiteral("echo")), 5);
  EXPECT_THROW(list.Insert(0, QStringLiteral("x")), EStringListError);
  EXPECT_THROW(list.SetStrings(0, QStringLiteral("x")), EStringListError);
  EXPECT_THROW(list.Move(0, 2), EStringListError);
  EXPECT_EQ(list.Count(), 6);  // the refused move lost nothing
  EXPECT_EQ(list[0], QStringLiteral("Alpha"));

  list.SetCaseSensitive(true);  // re-sorts: upper case first
  list.SetSorted(false);
  list.Clear();
  list.AddStrings(QStringList{"b", "B", "a"});
  list.SetSorted(true);
  EXPECT_EQ(Items(list), (QStringList{"B", "a", "b"}));
}

TEST(StringList, CustomSortIsStableAndObjectsTravelWithTheirTexts) {
  TStringList list;
  int tags[4] = {0, 1, 2, 3};
  list.AddObject(QStringLiteral("b1"), &tags[0]);
  list.AddObject(QStringLiteral("a1"), &tags[1]);
  list.AddObject(QStringLiteral("b2"), &tags[2]);
  list.AddObject(QStringLiteral("a2"), &tags[3]);
  list.CustomSort(
      [](TStringList &l, int i, int j) { return int(l[i][0].unicode()) - int(l[j][0].unicode()); });
  EXPECT_EQ(Items(list), (QStringList{"a1", "a2", "b1", "b2"}));
  EXPECT_EQ(list.Objects(0), &tags[1]);
  EXPECT_EQ(list.Objects(3), &tags[2]);
  list.Move(0, 3);  // a1 goes last
  list.Exchange(0, 1);
  EXPECT_EQ(Items(list), (QStringList{"b1", "a2", "b2", "a1"}));
  EXPECT_EQ(list.Objects(3), &tags[1]);
  EXPECT_EQ(list.IndexOfObject(&tags[0]), 0);
  list.Move(3, 0);
  EXPECT_EQ(Items(list), (QStringList{"a1", "b1", "a2", "b2"}));
  EXPECT_EQ(list.Objects(0), &tags[1]);
  // A comparison that contradicts itself gives some order, never a crash or a lost item.
  list.CustomSort([](TStringList &, int, int) { return -1; });
  QStringList sorted = Items(list);
  sorted.sort();
  EXPECT_EQ(sorted, (QStringList{"a1", "a2", "b1", "b2"}));
}

TEST(StringList, ChangeNotificationsFollowTheUpdateBracket) {
  TStringList list;
  int changes = 0, changing = 0;
  list.OnChange = [&](TStrings &) { ++changes; };
  list.OnChanging = [&](TStrings &) { ++changing; };
  list.Add(QStringLiteral("a"));
  EXPECT_EQ(changes, 1);
  list.BeginUpdate();
  list.Add(QStringLiteral("b"));
  list.Delete(0);
  list.BeginUpdate();
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(changing, 2);
  list.SetText(QStringLiteral("x\ny\nz"));  // one notification for the whole text
  EXPECT_EQ(changes, 3);
}

TEST(StringList, FilesKeepTheirEncoding) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("sl"));
  struct {
    QByteArray bytes;
    TEncoding encoding;
  } cases[] = {
      {QByteArray("\xEF\xBB\xBF\xC3\xA4\r\nb\r\n"), TEncoding::UTF8},
      {QByteArray("\xFF\xFE\xE4\x00\r\x00\n\x00"
                  "b\x00\r\x00\n\x00",
                  14),
       TEncoding::Unicode},
      {QByteArray("\xFE\xFF\x00\xE4\x00\r\x00\n\x00"
                  "b\x00\r\x00\n",
                  14),
       TEncoding::BigEndianUnicode},
      {QByteArray("\xE4\r\nb\r\n"), TEncoding::ANSI},
  };
  for (const auto &c : cases) {
    const QString path = folder + QStringLiteral("/f.txt");
    testsupport::WriteFileBytes(path, c.bytes);
    TStringList list;
    list.LoadFromFile(path);
    EXPECT_EQ(Items(list), (QStringList{QStringLiteral("\u00e4"), "b"}));
    EXPECT_EQ(list.Encoding(), c.encoding);
    list.SaveToFile(path);
    EXPECT_EQ(testsupport::ReadFileBytes(path), c.bytes);
  }
  // An explicit encoding skips its own mark and decodes without guessing.
  const QString path = folder + QStringLiteral("/g.txt");
  testsupport::WriteFileBytes(path, QByteArray("\xEF\xBB\xBFx\xC3\xA4"));
  TStringList list;
  list.LoadFromFile(path, TEncoding::UTF8);
  EXPECT_EQ(list[0], QStringLiteral("x\u00e4"));
  list.SetWriteBOM(false);
  list.SaveToFile(path, TEncoding::UTF8);
  EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("x\xC3\xA4\r\n"));
  EXPECT_THROW(list.LoadFromFile(folder + QStringLiteral("/none.txt")), EFOpenError);
  EXPECT_EQ(list.Count(), 1);  // a failed load leaves the list alone
}

TEST(StringList, AssignCopiesTextsObjectsAndSettings) {
  TStringList a, b;
  int tag = 0;
  a.AddObject(QStringLiteral("x"), &tag);
  a.SetDelimiter(u';');
  b.Add(QStringLiteral("old"));
  b.Assign(a);
  EXPECT_EQ(Items(b), QStringList{QStringLiteral("x")});
  EXPECT_EQ(b.Objects(0), &tag);
  EXPECT_EQ(b.Delimiter(), QChar(u';'));
  EXPECT_TRUE(a.Equals(b));
}

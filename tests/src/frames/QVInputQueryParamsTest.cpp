// The input dialog's record and lists: the log-in labels in the language of the moment the record is made,
// the colour entries kept as copies, the pick list owning its rows, and a record that leaves what it only
// borrows alone when it goes.
#include <gtest/gtest.h>

#include "Dictionary/uqDictionary.h"
#include "frames/QVInputQueryForm.h"

namespace {

using namespace ZeltInput;

QByteArray EnglishDictionary() {
  return QByteArrayLiteral(
      "uqDictionary\n5\n2\nDeutsch\n\nEnglish\n\nCaption;Hint;\n2\n"
      "Passwort\n-#uq#-\nPassword\n"
      "User Name\n-#uq#-\n-#uq#-\n");
}

TEST(InputQueryRecord, LogInLabelsAreTranslatedWhenTheRecordIsMade) {
  // Without a dictionary a text shows as not translated.
  TQueryParams before;
  const QString untranslated = QString(QChar(0xBB)) + "Passwort" + QChar(0xAB);
  EXPECT_EQ(before.Credentials.PasswordLabel, untranslated);
  EXPECT_EQ(before.Credentials.UserNameLabel, QString(QChar(0xBB)) + "User Name" + QChar(0xAB));
  {
    TuqDictionary dictionary;
    ASSERT_TRUE(dictionary.InitFromUTF8String(2, EnglishDictionary(), -1));
    TQueryParams during;
    EXPECT_EQ(during.Credentials.PasswordLabel, "Password");
    EXPECT_EQ(during.Credentials.UserNameLabel, "User Name");
    // Made earlier, kept as made.
    EXPECT_EQ(before.Credentials.PasswordLabel, untranslated);
  }
  EXPECT_EQ(before.Credentials.PasswordChar, QChar(0x25CF));
  EXPECT_TRUE(before.PasswordChar.isNull());
}

// What a caller that sets nothing gets: the message kind, 350 design pixels wide, no combo entry, a number
// from 0 to 100 in steps of 1, and a wrapping memo of ten lines that takes Enter but not Tab.
TEST(InputQueryRecord, AFreshRecordHoldsItsDefaults) {
  const TQueryParams p;
  EXPECT_EQ(p.Kind, TQueryKind::Message);
  EXPECT_EQ(p.Width, 350);
  EXPECT_EQ(p.ItemIndex, -1);
  EXPECT_EQ(p.Items, nullptr);
  EXPECT_EQ(p.PickList, nullptr);
  EXPECT_EQ(p.CheckList, nullptr);
  EXPECT_FLOAT_EQ(p.FloatValue, 0.0f);
  EXPECT_EQ(p.FloatDigits, 0);
  EXPECT_FLOAT_EQ(p.FloatMin, 0.0f);
  EXPECT_FLOAT_EQ(p.FloatMax, 100.0f);
  EXPECT_FLOAT_EQ(p.FloatStep, 1.0f);
  EXPECT_DOUBLE_EQ(p.Date, 0.0);
  const TQueryTextOptions &t = p.TextOptions;
  EXPECT_EQ(t.Lines, 10);
  EXPECT_FALSE(t.FixedFont);
  EXPECT_FALSE(t.ReadOnly);
  EXPECT_TRUE(t.WantReturns);
  EXPECT_FALSE(t.WantTabs);
  EXPECT_TRUE(t.WordWrap);
  EXPECT_FALSE(t.CloseOnly);
  EXPECT_FALSE(t.Sizeable);
  EXPECT_EQ(t.Width, 0);
  EXPECT_EQ(t.Height, 0);
  EXPECT_EQ(t.PlacementIni, nullptr);
  const TQueryPickList picks;
  EXPECT_FALSE(picks.MultiSelect);
  EXPECT_EQ(picks.IconSize, 0);
  EXPECT_EQ(picks.ItemHeight, 0);
  EXPECT_EQ(picks.VisibleRows, 10);
  const TQueryColorListItem colour;
  EXPECT_EQ(colour.Color, clNone);
  EXPECT_EQ(colour.DefaultColor, clNone);
}

TEST(InputQueryRecord, ColourEntriesAreCopiesThatTheRecordOwns) {
  TQueryParams params;
  EXPECT_EQ(params.ColorList.GetCount(), 0);
  TQueryColorListItem entry{QStringLiteral("Hintergrund"), clRed, clWhite};
  params.ColorList.AddValue(entry);
  params.ColorList.AddValue(entry);  // the same entry twice is two entries
  params.ColorList.AddValue(TQueryColorListItem{QStringLiteral("Rahmen"), clBlue});
  entry.Color = clGreen;  // the stored copies do not follow the caller's variable

  ASSERT_EQ(params.ColorList.GetCount(), 3);
  EXPECT_EQ(params.ColorList.GetValues(0).Color, clRed);
  EXPECT_EQ(params.ColorList.GetValues(1).Color, clRed);
  // Added without a default, the entry has none to return to.
  EXPECT_EQ(params.ColorList.GetValues(2).DefaultColor, clNone);

  params.ColorList.GetItem(1)->Color = clYellow;  // how the dialog writes an answer back
  EXPECT_EQ(params.ColorList.GetValues(0).Color, clRed);
  EXPECT_EQ(params.ColorList.GetValues(1).Color, clYellow);
  EXPECT_EQ(params.ColorList.GetItem(3), nullptr);
  EXPECT_THROW(params.ColorList.GetValues(3), EListError);
  EXPECT_THROW(params.ColorList.SetValues(-1, entry), EListError);
}

TEST(InputQueryRecord, PickListRowsPointBackAndDuplicatesAreKept) {
  TQueryPickList list;
  for (int i = 0; i < 2; ++i) {
    auto *item = new TQueryPickListItem(&list);
    item->Caption = QStringLiteral("Deutsch");
    EXPECT_EQ(list.Add(item), i);
  }
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetItem(1)->Owner, &list);
  EXPECT_EQ(list.GetItem(1)->List, &list);
  EXPECT_EQ(list.GetItem(1)->IconIndex, -1);
}

TEST(InputQueryRecord, GoingAwayLeavesTheBorrowedListsAlone) {
  TQueryPickList picks;
  TQueryCheckList checks;
  auto *pick = new TQueryPickListItem(&picks);
  pick->Caption = QStringLiteral("English");
  picks.Add(pick);
  checks.Add(new TQueryCheckListItem{QStringLiteral("Protokoll"), true});
  {
    TQueryParams params;
    params.PickList = &picks;
    params.CheckList = &checks;
    params.ColorList.AddValue(TQueryColorListItem{QStringLiteral("Text"), clBlack, clBlack});
  }
  ASSERT_EQ(picks.GetCount(), 1);
  EXPECT_EQ(picks.GetItem(0)->Caption, "English");
  ASSERT_EQ(checks.GetCount(), 1);
  EXPECT_TRUE(checks.GetItem(0)->Checked);
}

}  // namespace

// Per-computer settings rows: which row a workstation loads, the overwrite layer, the repair of damaged
// texts, the standard fields every post fills in, and the write-back at logout.
#include <QRegularExpression>

#include "DataModuleFixture.h"
#include "Forms/MessagingForm.h"
#include "KTTools/KTToolsSystem.h"
#include "rtl/IniFiles.h"

namespace dmtest {
namespace {

class SettingsTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    ASSERT_TRUE(ConnectTcp());
    ownRow = dm->GetUserText().toUpper();
    workstationRow = QStringLiteral("[") + KTTools::GetWorkstationName().toUpper() + QStringLiteral("]");
  }

  // Puts the rows in place: name -> ini text (a null text deletes the row).
  void SetRows(const QList<QPair<QString, QString>> &rows) {
    for (const auto &[name, text] : rows) {
      ExecSys({QStringLiteral("DELETE FROM Zelt_Settings WHERE computer_name = '%1'").arg(name)});
      if (!text.isNull())
        ExecSys(
            {QStringLiteral("INSERT INTO Zelt_Settings (computer_name, other_settings) VALUES ('%1', '%2')")
                 .arg(name, text)});
    }
  }

  QString RowText(const QString &name) {
    const QStringList values = QuerySys(
        QStringLiteral("SELECT other_settings FROM Zelt_Settings WHERE computer_name = '%1'").arg(name),
        QStringLiteral("other_settings"));
    return values.isEmpty() ? QString() : values.first();
  }

  static QString Section(TMemIniFile &ini, const QString &section) {
    TStringList values;
    ini.ReadSectionValues(section, values);
    return values.ToStringList().join(QLatin1Char(','));
  }

  QString ownRow;
  QString workstationRow;
};

TEST_F(SettingsTest, RowChoiceAndOverwriteLayer) {
  struct Case {
    const char *name;
    QString own, workstation, globalDefault, overwrite;  // null: no row
    QString expectedA;                                   // section "A" after loading, as k=v,k=v
  };
  const QString none;
  const Case cases[] = {
      {"own row", "[A]\nx=own", "[A]\nx=ws", "[A]\nx=def", none, "x=own"},
      {"workstation row", none, "[A]\nx=ws\ny=1", "[A]\nx=def", none, "x=ws,y=1"},
      {"default row", none, none, "[A]\nx=def", none, "x=def"},
      {"no row at all", none, none, none, "[A]\nz=over", "z=over"},
      {"overwrite merges", "[A]\nx=own\ny=1", none, none, "[A]\nx=over\nDELETE_SECTION_BEFORE_IMPORT=2",
       "x=over,y=1"},
      {"overwrite replaces", "[A]\nx=own\ny=1", none, none, "[A]\nx=over\nDELETE_SECTION_BEFORE_IMPORT=1",
       "x=over"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetRows({{ownRow, c.own},
             {workstationRow, c.workstation},
             {QStringLiteral("[Global_Default]"), c.globalDefault},
             {QStringLiteral("[Global_Overwrite]"), c.overwrite}});
    ASSERT_TRUE(dm->LoadOtherSettings());
    ASSERT_EQ(OtherSettingsIni, dm->OtherSettings());
    EXPECT_EQ(Section(*OtherSettingsIni, QStringLiteral("A")), c.expectedA);
    // The merged text is in the own row at once; the control key never reaches it.
    const QString stored = RowText(ownRow);
    EXPECT_TRUE(stored.contains(c.expectedA.section(',', 0, 0))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("DELETE_SECTION_BEFORE_IMPORT")));
  }
  // A later change to the workstation row no longer reaches a workstation that has its own row.
  SetRows({{workstationRow, QStringLiteral("[A]\nx=neu")}, {QStringLiteral("[Global_Overwrite]"), none}});
  ASSERT_TRUE(dm->LoadOtherSettings());
  EXPECT_EQ(Section(*OtherSettingsIni, QStringLiteral("A")), QStringLiteral("x=over"));
  // A default row stored in lower case is never found.
  EXPECT_FALSE(dm->LocateComputerSettingsRow(QStringLiteral("[global_default]")));
}

TEST_F(SettingsTest, RepairOfDamagedTexts) {
  const QString longValue(70000, QLatin1Char('v'));
  const QString marked =
      QStringLiteral("a") + QString::fromUtf16(u"\u00BD\u0045\u0081\u0045") + QStringLiteral("b");
  SetRows({{ownRow, QStringLiteral("[Application]\nFixJpIniBug=1\n[B]\nlang=") + longValue +
                        QStringLiteral("\nmark=") + marked + QStringLiteral("\nok=1")},
           {QStringLiteral("[Global_Overwrite]"), QString()}});
  ASSERT_TRUE(dm->LoadOtherSettings());
  EXPECT_EQ(Section(*OtherSettingsIni, QStringLiteral("B")), QStringLiteral("lang=,mark=,ok=1"));

  // Without the switch the values stay; the overwrite row cannot switch it on for the same load.
  SetRows({{ownRow, QStringLiteral("[B]\nmark=") + marked},
           {QStringLiteral("[Global_Overwrite]"), QStringLiteral("[Application]\nFixJpIniBug=1")}});
  ASSERT_TRUE(dm->LoadOtherSettings());
  EXPECT_EQ(OtherSettingsIni->ReadString(QStringLiteral("B"), QStringLiteral("mark"), QString()), marked);
}

TEST_F(SettingsTest, StandardFieldsAndWriteBack) {
  SetRows({{ownRow, QString()}, {QStringLiteral("[Global_Overwrite]"), QString()}});
  TCustomIniFile *handedToLog = nullptr;
  LogSettingsReader() = [&](TCustomIniFile *settings) { handedToLog = settings; };
  ASSERT_TRUE(dm->LoadOtherSettings());
  LogSettingsReader() = nullptr;
  EXPECT_EQ(handedToLog, OtherSettingsIni);  // the log file reads its section from the loaded settings
  auto fields = [&](const QString &field) {
    return QuerySys(
               QStringLiteral("SELECT %1 FROM Zelt_Settings WHERE computer_name = '%2'").arg(field, ownRow),
               field)
        .value(0);
  };
  const QString created = fields(QStringLiteral("Create_DT"));
  const QString syncCode = fields(QStringLiteral("Sync_Code"));
  EXPECT_FALSE(created.isEmpty());
  EXPECT_EQ(fields(QStringLiteral("Create_BY")), dm->GetUserText());
  EXPECT_EQ(fields(QStringLiteral("Change_BY")), dm->GetUserText());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Z]{10}$")).match(syncCode).hasMatch())
      << syncCode.toStdString();

  // A change reaches the server at logout; the creation fields stay.
  OtherSettingsIni->WriteString(QStringLiteral("Application"), QStringLiteral("DirectPicturePath"),
                                QStringLiteral("/p"));
  dm->Logout();
  EXPECT_EQ(OtherSettingsIni, nullptr);
  EXPECT_FALSE(dm->SaveOtherSettings());
  ASSERT_TRUE(ConnectTcp());
  EXPECT_TRUE(RowText(ownRow).contains(QStringLiteral("DirectPicturePath=/p")));
  EXPECT_EQ(fields(QStringLiteral("Create_DT")), created);
  EXPECT_EQ(fields(QStringLiteral("Sync_Code")), syncCode);

  // A Sync_Code given before the post stays; a dataset in browse mode is reported and left alone.
  TnxTable table;
  table.SetSession(dm->BaseSession);
  table.SetAliasName(QStringLiteral("SYS"));
  table.SetTableName(QStringLiteral("Zelt_Settings"));
  table.BeforePost = [&](TDataSet *d) { dm->SetStandardFieldsBeforePost(d); };
  table.Open();
  table.Append();
  table.FieldByName(QStringLiteral("computer_name"))->SetAsString(QStringLiteral("X"));
  table.FieldByName(QStringLiteral("Sync_Code"))->SetAsString(QStringLiteral("GIVEN"));
  table.Post();
  table.Close();
  EXPECT_EQ(QuerySys(QStringLiteral("SELECT Sync_Code FROM Zelt_Settings WHERE computer_name = 'X'"),
                     QStringLiteral("Sync_Code")),
            QStringList{QStringLiteral("GIVEN")});
  table.Open();
  dm->SetStandardFieldsBeforePost(&table);
  ASSERT_EQ(reports->Reports().size(), 1);
  EXPECT_EQ(reports->Reports()[0].Message, QStringLiteral("DataSet not in edit- or insert-mode"));
}

TEST(RandomCode, SymbolsAndSpread) {
  QSet<QString> codes;
  for (int i = 0; i < 50; ++i) {
    const QString code = CreateRandomCode(10);
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Z]{10}$")).match(code).hasMatch());
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 50);
}

}  // namespace
}  // namespace dmtest

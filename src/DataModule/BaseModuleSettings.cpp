#include "DataModule/BaseModule.h"

#include <QRandomGenerator>

#include "DataModule/BaseModuleShared.h"
#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "Tools/GenericTools.h"
#include "Tools/IniTools.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "os/Registry.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"

using namespace BaseModuleShared;

namespace {

const QString GlobalDefaultRow = QStringLiteral("[Global_Default]");
const QString GlobalOverwriteRow = QStringLiteral("[Global_Overwrite]");

bool IsSpecialRowName(const QString &name) {
  return name == GlobalDefaultRow || name == GlobalOverwriteRow;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Per-computer settings

bool TnxBaseDM::LocateComputerSettingsRow(const QString &name) {
  const QString key = IsSpecialRowName(name) ? name : name.toUpper();
  ComputerSettingsTable->Close();
  ComputerSettingsTable->Open();
  ComputerSettingsTable->First();
  return ComputerSettingsTable->Locate(QStringLiteral("computer_name"), key, 0);
}

bool TnxBaseDM::OpenComputerSettings(bool withFallbacks, const QString &name) {
  QString key = name.isEmpty() ? GetUserText() : name;
  if (!IsSpecialRowName(key)) key = key.toUpper();
  try {
    if (LocateComputerSettingsRow(key)) return true;
    if (withFallbacks) {
      if (LocateComputerSettingsRow(QStringLiteral("[") + KTTools::GetWorkstationName() +
                                    QStringLiteral("]")))
        return true;
      if (LocateComputerSettingsRow(GlobalDefaultRow)) return true;
    }
    LocateComputerSettingsRow(key);
    ComputerSettingsTable->Append();
    ComputerSettingsTable->FieldByName(QStringLiteral("computer_name"))->SetAsString(key);
    ComputerSettingsTable->Post();
    return true;
  } catch (const std::exception &e) {
    try {
      if (ComputerSettingsTable->State() == dsInsert || ComputerSettingsTable->State() == dsEdit)
        ComputerSettingsTable->Cancel();
    } catch (...) {
    }
    MessageTools::ShowMessageBox(16, QStringLiteral("OpenComputerSettings failed for: ") + key +
                                         QStringLiteral("\r\n\r\n") + ExceptionText(e));
    return false;
  }
}

namespace {

// Repairs a settings text damaged by a known fault of older versions: overlong values and values holding
// a marker sequence lose their value, lines without "=" become empty.
void RepairSettingsLines(QStringList &lines) {
  static const QString marker = QString::fromUtf16(u"\u00BD\u0045\u0081\u0045");
  for (QString &line : lines) {
    if (line.size() <= 65535 && !line.contains(marker)) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    line = eq < 0 ? QString() : line.left(eq + 1);
  }
}

void SetIniLines(TMemIniFile &ini, const QStringList &lines) {
  TStringList list;
  list.AddStrings(lines);
  ini.SetStrings(list);
}

}  // namespace

bool TnxBaseDM::LoadOtherSettings() {
  if (!ProfileSuffix.isEmpty()) return true;
  if (!OpenComputerSettings(true, QString())) {
    ReportUnexpectedError(QStringLiteral("OpenComputerSettings failed"),
                          QStringLiteral("TnxBaseDM::LoadOtherSettings"));
    return false;
  }
  QStringList lines;
  try {
    TStringList list;
    list.SetText(ComputerSettingsTable->FieldByName(QStringLiteral("other_settings"))->AsString());
    lines = list.ToStringList();
  } catch (const std::exception &e) {
    ReportUnexpectedError(QStringLiteral("Error reading field other_settings.\n") + ExceptionText(e),
                          QStringLiteral("TnxBaseDM::LoadOtherSettings"));
    return false;
  }
  ComputerSettingsTable->Close();
  SetIniLines(*FOtherSettings, lines);
  if (FOtherSettings->ReadInteger(QStringLiteral("Application"), QStringLiteral("FixJpIniBug"), 0) != 0) {
    FOtherSettings->Clear();
    RepairSettingsLines(lines);
    SetIniLines(*FOtherSettings, lines);
  }
  if (LocateComputerSettingsRow(GlobalOverwriteRow)) {
    TStringList list;
    list.SetText(ComputerSettingsTable->FieldByName(QStringLiteral("other_settings"))->AsString());
    ComputerSettingsTable->Close();
    TMemIniFile overwrite{QString()};
    overwrite.SetStrings(list);
    TStringList sections;
    overwrite.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
      const QString section = sections[i];
      if (overwrite.ReadInteger(section, QStringLiteral("DELETE_SECTION_BEFORE_IMPORT"), 0) == 1)
        FOtherSettings->EraseSection(section);
      overwrite.DeleteKey(section, QStringLiteral("DELETE_SECTION_BEFORE_IMPORT"));
    }
    IniTools::CopyIniSections(&overwrite, FOtherSettings.get(), false);
  } else {
    ComputerSettingsTable->Close();
  }
  OtherSettingsIni = FOtherSettings.get();
  SaveOtherSettings();
  if (LogSettingsReader()) LogSettingsReader()(OtherSettingsIni);
  return true;
}

bool TnxBaseDM::SaveOtherSettings() {
  if (!ProfileSuffix.isEmpty()) return true;
  if (!OtherSettingsIni) return false;
  if (!OpenComputerSettings(false, QString())) return false;
  TStringList list;
  OtherSettingsIni->GetStrings(list);
  ComputerSettingsTable->Edit();
  ComputerSettingsTable->FieldByName(QStringLiteral("other_settings"))->SetAsString(list.Text());
  ComputerSettingsTable->Post();
  ComputerSettingsTable->Close();
  return true;
}

std::function<void(TCustomIniFile *)> &LogSettingsReader() {
  return ProcessWide<std::function<void(TCustomIniFile *)>>();
}

// ---------------------------------------------------------------------------------------------------------
// Standard fields

void TnxBaseDM::SetStandardFieldsBeforePost(TDataSet *dataSet) {
  const TDataSetState state = dataSet->State();
  if (state != dsEdit && state != dsInsert) {
    ReportUnexpectedError(QStringLiteral("DataSet not in edit- or insert-mode"),
                          QStringLiteral("TnxBaseDM::SetStandardFieldsBeforePost"));
    return;
  }
  if (TField *f = dataSet->FindField(QStringLiteral("Change_DT"))) f->SetAsDateTime(GetServerTime());
  if (TField *f = dataSet->FindField(QStringLiteral("Change_BY"))) f->SetAsString(GetUserText());
  if (state != dsInsert) return;
  if (TField *f = dataSet->FindField(QStringLiteral("Create_DT"))) f->SetAsDateTime(GetServerTime());
  if (TField *f = dataSet->FindField(QStringLiteral("Create_BY"))) f->SetAsString(GetUserText());
  if (TField *f = dataSet->FindField(QStringLiteral("Sync_Code")); f && f->IsNull())
    f->SetAsString(CreateRandomCode(10));
}

QString CreateRandomCode(int count) {
  static const char symbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  QString code;
  for (int i = 0; i < count; ++i) code += QLatin1Char(symbols[QRandomGenerator::system()->bounded(36)]);
  return code;
}

// ShowInputDialog KIND [-Lang=N]: opens the input dialog of one kind with sample values, in the language N
// of the program's dictionary (1 German, the default, ... 11 Norwegian), and prints the answer and the
// record's values when it closes. KIND: message, text, login, list, memo, choice, multichoice, colour,
// number, date. For looking at the dialog and trying it by hand; the screen's resolution comes from the
// display (QT_FONT_DPI=144 for 144 DPI).
#include <QApplication>
#include <QDate>
#include <cstdio>
#include <map>

#include "Common/KTToolsGui/KTToolsForms.h"
#include "Dictionary/uqDictionary.h"
#include "frames/QVImagesModule.h"
#include "frames/QVInputQueryForm.h"
#include "translation/QVDictionary.h"
#include "vcl/VclStartup.h"

namespace {

using namespace ZeltInput;

const std::map<QString, TQueryKind> kKinds = {
    {"message", TQueryKind::Message},
    {"text", TQueryKind::Text},
    {"login", TQueryKind::Login},
    {"list", TQueryKind::ListComboByText},
    {"memo", TQueryKind::Memo},
    {"choice", TQueryKind::Choice},
    {"multichoice", TQueryKind::MultiChoice},
    {"colour", TQueryKind::Color},
    {"number", TQueryKind::Float},
    {"date", TQueryKind::Date},
};

TQueryColorListItem ColorEntry(const QString &caption, TColor color, TColor defaultColor) {
  TQueryColorListItem entry;
  entry.Caption = caption;
  entry.Color = color;
  entry.DefaultColor = defaultColor;
  return entry;
}

void Print(const QString &text) {
  std::printf("%s\n", text.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2 || kKinds.find(args[1]) == kKinds.end()) {
    std::fprintf(stderr,
                 "usage: ShowInputDialog KIND [-Lang=N]; KIND: message text login list memo choice "
                 "multichoice colour number date\n");
    return 2;
  }
  int language = 1;
  for (const QString &arg : args.mid(2)) {
    if (arg.startsWith(QLatin1String("-Lang="))) language = arg.mid(6).toInt();
  }
  InitializeVcl();
  TuqDictionary dictionary;
  if (!dictionary.InitFromResource(language, ZeltDictionaryResource, 1)) {
    std::fprintf(stderr, "language %d is not in the dictionary\n", language);
    return 2;
  }
  KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, true);

  TQueryParams params;
  params.Kind = kKinds.at(args[1]);
  params.Caption = QStringLiteral("Bramlind");
  params.Message = QStringLiteral("Sample values of the kind \u201c%1\u201d:").arg(args[1]);
  params.Prompt = QStringLiteral("Value");
  TStringList items;
  items.SetText(QStringLiteral("Panorama\nCeph\nIntraoral"));
  params.Items = &items;
  params.Value = QStringLiteral("Ceph");
  QString text;
  for (int i = 1; i <= 30; ++i)
    text += QStringLiteral("Line %1 of a text wider than the memo, so that it scrolls to the side as well\n")
                .arg(i);
  params.Text = text;
  params.TextOptions.WordWrap = false;
  TQueryPickList picks;
  TQueryCheckList checks;
  for (const char *caption : {"Panorama", "Ceph", "Intraoral", "Model"}) {
    auto *pick = new TQueryPickListItem(&picks);
    pick->Caption = QString::fromLatin1(caption);
    picks.Add(pick);
    auto *check = new TQueryCheckListItem;
    check->Caption = QString::fromLatin1(caption);
    checks.Add(check);
  }
  params.PickList = &picks;
  params.CheckList = &checks;
  params.ColorList.AddValue(ColorEntry(QStringLiteral("Background"), clNavy, clBlack));
  params.ColorList.AddValue(ColorEntry(QStringLiteral("Measurement"), clLime, clNone));
  params.ColorList.AddValue(ColorEntry(QStringLiteral("Annotation"), clRed, clYellow));
  params.FloatDigits = 1;
  params.FloatValue = 2.5f;
  params.FloatMax = 10;
  params.FloatStep = 0.5f;
  params.Date = static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 14)));
  params.Credentials.UserName = QStringLiteral("anna");

  bool result = false;
  {
    TScopedInputQueryForm form(new TfrmQVInputQuery(nullptr));
    result = form->Execute(params);
  }
  Print(QStringLiteral("result: %1").arg(result ? "true" : "false"));
  Print(QStringLiteral("Value: %1").arg(params.Value));
  Print(QStringLiteral("Text: %1 characters").arg(params.Text.size()));
  Print(QStringLiteral("FloatValue: %1").arg(double(params.FloatValue)));
  Print(
      QStringLiteral("Date: %1").arg(QDate(1899, 12, 30).addDays(qint64(params.Date)).toString(Qt::ISODate)));
  Print(QStringLiteral("UserName: %1").arg(params.Credentials.UserName));
  for (int i = 0; i < params.ColorList.GetCount(); ++i)
    Print(QStringLiteral("Color %1: %2")
              .arg(i)
              .arg(uint(params.ColorList.GetValues(i).Color), 6, 16, QLatin1Char('0')));
  for (int i = 0; i < picks.GetCount(); ++i)
    Print(QStringLiteral("Selected %1: %2").arg(i).arg(picks.GetItem(i)->Selected ? "yes" : "no"));
  for (int i = 0; i < checks.GetCount(); ++i)
    Print(QStringLiteral("Checked %1: %2").arg(i).arg(checks.GetItem(i)->Checked ? "yes" : "no"));
  FinalizeVcl();
  return result ? 0 : 1;
}

// ShowInputDialog KIND [-Lang=N]: opens the input dialog of one kind with sample values, in the language N
// of the program's dictionary (1 German, the default, 2 English, 3 Russian ... 11 Norwegian), and prints the
// answer and the record's values when it closes. KIND: message, text, login, list, memo, choice,
// multichoice, colour, number, date. For looking at the dialog and trying it by hand; the screen's
// resolution comes from the display (QT_FONT_DPI=144 for 144 DPI). The sample values a caller would pass are
// written in German, English and Russian; in the other languages the English ones stand in, and the tool
// says so, since a window that mixes two languages is no window of the program.
#include <QApplication>
#include <QDate>
#include <cstdio>
#include <map>

#include "Dictionary/uqDictionary.h"
#include "KTToolsGui/KTToolsForms.h"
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

// What a caller passes to the dialog, in the language of the window it opens from.
struct TSamples {
  const char16_t *Message, *Prompt, *UserPrompt, *Items, *Line, *Colours;
};

const std::map<int, TSamples> kSamples = {
    {1,
     {u"Beispielwerte:", u"Wert", u"Benutzername", u"Panorama\nFernröntgen\nIntraoral\nModell",
      u"Zeile %1 eines Textes, der breiter als das Memo ist, damit es auch zur Seite rollt",
      u"Hintergrund\nMessung\nAnmerkung"}},
    {2,
     {u"Sample values:", u"Value", u"User name", u"Panorama\nCeph\nIntraoral\nModel",
      u"Line %1 of a text wider than the memo, so that it scrolls to the side as well",
      u"Background\nMeasurement\nAnnotation"}},
    {3,
     {u"Примеры значений:", u"Значение", u"Имя пользователя", u"Панорама\nТРГ\nВнутриротовой\nМодель",
      u"Строка %1 текста шире поля, чтобы оно прокручивалось и вбок", u"Фон\nИзмерение\nПримечание"}},
};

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
  const auto found = kSamples.find(language);
  if (found == kSamples.end())
    std::fprintf(stderr, "the sample values are in English: there are none in language %d\n", language);
  const TSamples &samples = found != kSamples.end() ? found->second : kSamples.at(2);
  const QStringList captions = QString::fromUtf16(samples.Items).split(u'\n');
  const QStringList colours = QString::fromUtf16(samples.Colours).split(u'\n');

  TQueryParams params;
  params.Kind = kKinds.at(args[1]);
  params.Caption = QStringLiteral("Bramlind");
  params.Message = QString::fromUtf16(samples.Message);
  params.Prompt = QString::fromUtf16(samples.Prompt);
  TStringList items;
  items.SetText(captions.mid(0, 3).join(u'\n'));
  params.Items = &items;
  params.Value = captions[1];
  if (params.Kind == TQueryKind::Login) {
    // The log-in kind asks for a user name in its value field.
    params.Prompt = QString::fromUtf16(samples.UserPrompt);
    params.Value = QStringLiteral("anna");
  }
  QString text;
  for (int i = 1; i <= 30; ++i) text += QString::fromUtf16(samples.Line).arg(i) + u'\n';
  params.Text = text;
  params.TextOptions.WordWrap = false;
  TQueryPickList picks;
  TQueryCheckList checks;
  for (const QString &caption : captions) {
    auto *pick = new TQueryPickListItem(&picks);
    pick->Caption = caption;
    picks.Add(pick);
    auto *check = new TQueryCheckListItem;
    check->Caption = caption;
    checks.Add(check);
  }
  params.PickList = &picks;
  params.CheckList = &checks;
  params.ColorList.AddValue(ColorEntry(colours[0], clNavy, clBlack));
  params.ColorList.AddValue(ColorEntry(colours[1], clLime, clNone));
  params.ColorList.AddValue(ColorEntry(colours[2], clRed, clYellow));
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

// The language picker window.
#include "translation/uqSelLangForm.h"

#include <QTextStream>

#include <algorithm>
#include <memory>

#include "Tools/MessageTools.h"
#include "ToolsGui/GenericToolsWindow.h"
#include "icons/ZeltIconFactory.h"
#include "translation/QtButtonTexts.h"
#include "vcl/Dialogs.h"

namespace {

constexpr int kLastFlagSlot = TuqDictionary::FlagSlotCount - 1;

QString ModeLabel(int mode) {
  switch (mode) {
    case 1:
      return QStringLiteral("UNTRANSLATED");
    case 2:
      return QStringLiteral("untranslated");
    case 3:
      return QStringLiteral("UnTrAnSlaTeD");
    case 4:
      return QStringLiteral("@Untranslated@");
    case 5:
      return QString(14, QLatin1Char(' '));
    case 6:
      return QStringLiteral("?Mark all?");
    default:
      return QString();
  }
}

constexpr int kFlagLeft = 4;
constexpr int kBitmapTextLeft = 29;

void DrawRowText(TCanvas &canvas, const TRect &rect, int left, const QString &text, int textHeight) {
  canvas.TextOut(rect.Left + left, rect.Top + (rect.Height() - textHeight) / 2, text);
}

}  // namespace

int LanguageRowTextLeft(int iconSize) {
  return kFlagLeft + iconSize + 1;
}

void DrawLanguageRow(TCanvas &canvas, const TRect &rect, const TBitmap *flag, const QString &text,
                     int textHeight) {
  canvas.FillRect(rect);
  if (flag && !flag->Empty()) canvas.Draw(kFlagLeft, rect.Top + (rect.Height() - flag->Height()) / 2, flag);
  DrawRowText(canvas, rect, kBitmapTextLeft, text, textHeight);
}

void DrawLanguageRow(TCanvas &canvas, const TRect &rect, ZeltIconFactory::TZeltIcon *icon, int iconSize,
                     const QString &text, int textHeight) {
  canvas.FillRect(rect);
  if (icon) {
    icon->Draw(&canvas, float(rect.Left + kFlagLeft), float(rect.Top + (rect.Height() - iconSize) / 2),
               float(iconSize), float(iconSize), false, true, false);
  }
  DrawRowText(canvas, rect, LanguageRowTextLeft(iconSize), text, textHeight);
}

TLanguageListForm::TLanguageListForm(TComponent *AOwner, int itemHeight) : TForm(AOwner) {
  SetBorderIcons(biSystemMenu);
  SetColor(clWhite);
  Font()->SetName(QStringLiteral("Tahoma"));
  Font()->SetHeight(-11);
  SetPosition(poScreenCenter);

  BottomPanel = new TPanel(this);
  BottomPanel->SetName(QStringLiteral("BottomPanel"));
  BottomPanel->SetParent(this);
  BottomPanel->SetAlign(alBottom);
  BottomPanel->SetHeight(41);
  BottomPanel->SetBevelOuter(bvNone);
  BottomPanel->SetCaption(QString());
  BottomPanel->SetParentColor(true);

  LangListBox = new TListBox(this);
  LangListBox->SetName(QStringLiteral("LangListBox"));
  LangListBox->SetParent(this);
  LangListBox->SetAlign(alClient);
  LangListBox->SetStyle(lbOwnerDrawFixed);
  LangListBox->SetItemHeight(itemHeight);

  OKBitBtn = new TBitBtn(this);
  OKBitBtn->SetName(QStringLiteral("OKBitBtn"));
  OKBitBtn->SetParent(BottomPanel);
  OKBitBtn->SetKind(bkOK);
  OKBitBtn->SetBounds(8, 8, 97, 33);

  CancelBitBtn = new TBitBtn(this);
  CancelBitBtn->SetName(QStringLiteral("CancelBitBtn"));
  CancelBitBtn->SetParent(BottomPanel);
  CancelBitBtn->SetKind(bkCancel);
  CancelBitBtn->SetBounds(112, 8, 97, 33);
}

void TLanguageListForm::FitListToRows() {
  SetClientHeight(ClientHeight() + LangListBox->Count() * LangListBox->ItemHeight() -
                  LangListBox->ClientHeight());
}

TfrmuqSelLang::TfrmuqSelLang(TComponent *AOwner)
    : TLanguageListForm(AOwner, 22), IsCtrlHeld(&GenericTools::IsCtrlDown) {
  SetName(QStringLiteral("frmuqSelLang"));
  SetBorderStyle(bsSingle);
  SetClientWidth(216);
  SetClientHeight(269);
  LangListBox->OnDrawItem = [this](TWinControl *c, int i, TRect r, TOwnerDrawState s) {
    LangListBoxDrawItem(c, i, r, s);
  };

  NativeSpeedButton = new TSpeedButton(this);
  NativeSpeedButton->SetName(QStringLiteral("NativeSpeedButton"));
  NativeSpeedButton->SetParent(BottomPanel);
  NativeSpeedButton->SetBounds(208, 32, 9, 9);
  NativeSpeedButton->SetFlat(true);
  NativeSpeedButton->SetGroupIndex(12);
  NativeSpeedButton->SetAllowAllUp(true);
  NativeSpeedButton->OnClick = [this](TObject *sender) { NativeSpeedButtonClick(sender); };

  SpeedButton1 = new TSpeedButton(this);
  SpeedButton1->SetName(QStringLiteral("SpeedButton1"));
  SpeedButton1->SetParent(BottomPanel);
  SpeedButton1->SetBounds(208, 8, 9, 9);
  SpeedButton1->SetFlat(true);
  SpeedButton1->OnClick = [this](TObject *sender) { SpeedButton1Click(sender); };

  AfterConstruction();
}

int TLanguageListForm::RowTextHeight(const QString &text) {
  Canvas()->Font()->Assign(*Font());
  return Canvas()->TextHeight(text);
}

int TLanguageListForm::RowTextWidth(const QString &text) {
  Canvas()->Font()->Assign(*Font());
  return Canvas()->TextWidth(text);
}

int TfrmuqSelLang::Execute(const QStringList &Langs, const std::vector<const TBitmap *> &Flags,
                           TuqUntransModi &Untranslated) {
  LangListBox->Items()->Clear();
  for (const QString &name : Langs) LangListBox->Items()->Add(name);
  // Row i shows slot i + 1; only the slots 1..100 exist.
  FlagsBmp.clear();
  for (size_t slot = 1; slot < Flags.size() && slot <= size_t(kLastFlagSlot); ++slot) {
    FlagsBmp.push_back(Flags[slot]);
  }

  int textHeight = 0;
  for (const QString &name : Langs) textHeight = std::max(textHeight, RowTextHeight(name));
  if (LangListBox->ItemHeight() < textHeight) LangListBox->SetItemHeight(textHeight);
  FitListToRows();
  LangListBox->SetItemIndex(LangListBox->Count() > 0 ? 0 : -1);

  SetCaption(MessageTools::GetApplicationTitle());
  NativeSpeedButton->SetDown(false);
  TMode = Untranslated;

  // The platform's own words for the two buttons, in the program's language where it has one.
  const QString ok = TranslateButtonText(QStringLiteral("OK"));
  if (!ok.isEmpty()) OKBitBtn->SetCaption(ok);
  const QString cancel = TranslateButtonText(QStringLiteral("Cancel"));
  if (!cancel.isEmpty()) CancelBitBtn->SetCaption(cancel);

  if (ShowModal() != mrOk) return -1;
  Untranslated = TMode;
  return NativeSpeedButton->Down() ? 0 : LangListBox->ItemIndex() + 1;
}

void TfrmuqSelLang::LangListBoxDrawItem(TWinControl *, int Index, TRect Rect, TOwnerDrawState) {
  TCanvas &canvas = *LangListBox->Canvas();
  const QString text = LangListBox->Items()->Strings(Index);
  const TBitmap *flag = Index >= 0 && size_t(Index) < FlagsBmp.size() ? FlagsBmp[size_t(Index)] : nullptr;
  DrawLanguageRow(canvas, Rect, flag, text, RowTextHeight(text));
}

void TfrmuqSelLang::NativeSpeedButtonClick(TObject *) {
  if (IsCtrlHeld && IsCtrlHeld()) {
    SetCaption(NativeSpeedButton->Down() ? QStringLiteral("Use Native")
                                         : MessageTools::GetApplicationTitle());
    return;
  }
  NativeSpeedButton->SetDown(false);
  SetCaption(MessageTools::GetApplicationTitle());
}

void TfrmuqSelLang::SpeedButton1Click(TObject *) {
  if (!IsCtrlHeld || !IsCtrlHeld()) return;
  NativeSpeedButton->SetDown(false);
  TMode = TuqUntransModi((int(TMode) + 1) % 7);
  if (TMode == uqTMUseNative) {
    SetCaption(MessageTools::GetApplicationTitle());
  } else {
    SetCaption(QStringLiteral("Mode") + QString::number(int(TMode)) + QStringLiteral(": \"") +
               ModeLabel(int(TMode)) + QLatin1Char('"'));
  }
}

int PickDictionaryLanguage(const QStringList &names, const TuqDictionary &dictionary, TuqUntransModi &mode) {
  // Without a display nobody can answer: the first row, as OK on the untouched window gives.
  if (!HasDisplay()) {
    const int answer = names.isEmpty() ? 0 : 1;
    QTextStream(stderr) << "[language picker] " << names.join(QStringLiteral(", ")) << " -> "
                        << (names.isEmpty() ? QStringLiteral("native texts") : names.first()) << '\n';
    return answer;
  }
  // The form draws bitmaps; the dictionary keeps its flags as images.
  std::vector<std::unique_ptr<TBitmap>> bitmaps;
  std::vector<const TBitmap *> flags(size_t(TuqDictionary::FlagSlotCount), nullptr);
  for (int slot = 1; slot < TuqDictionary::FlagSlotCount; ++slot) {
    const QImage *image = dictionary.LanguageFlag(slot);
    if (!image) continue;
    auto bitmap = std::make_unique<TBitmap>();
    if (!bitmap->LoadFromImage(*image)) continue;
    flags[size_t(slot)] = bitmap.get();
    bitmaps.push_back(std::move(bitmap));
  }
  TfrmuqSelLang form(nullptr);
  return form.Execute(names, flags, mode);
}

// The busy and progress window.
#include "Forms/TopInfoForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsProgram.h"
#include "KTToolsGui/KTTools.h"
#include "Tools/MessageTools.h"
#include "frames/QVProgressBarFrame.h"
#include "frames/QVSkinHandler.h"
#include "translation/uqTranslater.h"

TForm_TopInfo *Form_TopInfo = nullptr;

namespace {

constexpr TColor kFrameBlue = 0x9C5442;
constexpr TColor kProgressFace = 0xEAEAEA;
constexpr TColor kButtonBlue = 0x804000;

// The window floats above everything as a tool window without frame and is shown without being activated.
constexpr Qt::WindowFlags kTopInfoFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

// Calls back when a message box is about to show (its show event comes before the window system maps it).
class TMessageBoxWatch : public QObject {
 public:
  explicit TMessageBoxWatch(std::function<void()> coming) : FComing(std::move(coming)) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched)) FComing();
    return false;
  }

 private:
  std::function<void()> FComing;
};

// The frame line runs along the window's edge; the text and the progress part lie just inside it.
constexpr int kFrameWidth = 2;

}  // namespace

// ---- The window ----

TForm_TopInfo::TForm_TopInfo(TComponent *AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetDefaultMonitor(dmDesktop);
  SetPosition(poDesigned);
  SetColor(clWhite);
  Font()->SetName(QStringLiteral("Tahoma"));
  Font()->SetHeight(-19);
  SetClientWidth(354);
  SetClientHeight(135);

  Shape = new TShape(this);
  Shape->SetName(QStringLiteral("Shape"));
  Shape->SetParent(this);
  Shape->Brush()->SetStyle(bsClear);
  Shape->Pen()->SetWidth(2);
  Shape->Pen()->SetColor(kFrameBlue);
  Shape->SetBounds(5, 5, 344, 125);

  Panel = new TPanel(this);
  Panel->SetName(QStringLiteral("Panel"));
  Panel->SetParent(this);
  Panel->SetBevelOuter(bvNone);
  Panel->SetColor(clWhite);
  Panel->SetBounds(7, 7, 340, 121);
  Panel->SetCaption(QStringLiteral("%A already working..."));
  Panel->Font()->SetName(QStringLiteral("Tahoma"));
  Panel->Font()->SetHeight(-19);
  Panel->Font()->SetColor(kFrameBlue);

  ProgressPanel = new TPanel(this);
  ProgressPanel->SetName(QStringLiteral("ProgressPanel"));
  ProgressPanel->SetParent(this);
  ProgressPanel->SetBevelOuter(bvNone);
  ProgressPanel->SetColor(kProgressFace);
  ProgressPanel->Font()->SetName(QStringLiteral("Tahoma"));
  ProgressPanel->Font()->SetHeight(-11);
  ProgressPanel->SetBounds(7, 128, 340, 41);
  ProgressPanel->SetVisible(false);

  AbortBtnPanel = new TPanel(this);
  AbortBtnPanel->SetName(QStringLiteral("AbortBtnPanel"));
  AbortBtnPanel->SetParent(ProgressPanel);
  AbortBtnPanel->SetBevelOuter(bvNone);
  AbortBtnPanel->SetParentColor(true);
  AbortBtnPanel->SetWidth(99);
  AbortBtnPanel->SetAlign(alRight);

  CancelBtn = new TfmeQVBitBtn(this);
  CancelBtn->SetName(QStringLiteral("CancelBtn"));
  CancelBtn->SetParent(AbortBtnPanel);
  CancelBtn->SetBounds(3, 8, 93, 26);
  CancelBtn->SetAnchors(akTop | akRight);
  CancelBtn->SetColor(kButtonBlue);
  // Escape does what the button does, as it does in every window with a Cancel button.
  CancelBtn->SetCancel(true);
  CancelBtn->OnClick = [this](TObject *sender) { CancelBtnClick(sender); };

  ProgressBarPanel = new TPanel(this);
  ProgressBarPanel->SetName(QStringLiteral("ProgressBarPanel"));
  ProgressBarPanel->SetParent(ProgressPanel);
  ProgressBarPanel->SetBevelOuter(bvNone);
  ProgressBarPanel->SetParentColor(true);
  ProgressBarPanel->SetAlign(alClient);

  ProgressBar = new TfmeQVProgressBar(this);
  ProgressBar->SetName(QStringLiteral("ProgressBar"));
  ProgressBar->SetParent(ProgressBarPanel);
  ProgressBar->SetBounds(8, 12, 180, 18);
  ProgressBar->SetAnchors(akLeft | akTop | akRight);
  ProgressBar->SetColor(kButtonBlue);

  CountLabel = new TLabel(this);
  CountLabel->SetName(QStringLiteral("CountLabel"));
  CountLabel->SetParent(ProgressBarPanel);
  CountLabel->SetAlignment(taRightJustify);
  CountLabel->SetBounds(194, 14, 38, 13);
  CountLabel->SetAnchors(akTop | akRight);

  CloseTimer = new TTimer(this);
  CloseTimer->SetName(QStringLiteral("CloseTimer"));
  CloseTimer->SetEnabled(false);
  CloseTimer->SetInterval(200);
  CloseTimer->SetOnTimer([this](TObject *sender) { CloseTimerTimer(sender); });

  OnShow = [this](TObject *sender) { FormShow(sender); };
  OnHide = [this](TObject *sender) { FormHide(sender); };
  OnMouseUp = [this](TObject *sender, TMouseButton b, TShiftState s, int x, int y) {
    FormMouseUp(sender, b, s, x, y);
  };
  OnDeactivate = [this](TObject *sender) { FormDeactivate(sender); };

  uqTranslater = new TuqTranslater(this);
  uqTranslater->SetName(QStringLiteral("uqTranslater"));

  CancelBtn->SetCaption(TranslateText(QStringLiteral("Abbrechen")));
  FWatchedForm = nullptr;
  FWatching = false;
  FTicksLeft = 0;
  FBoxWatch = std::make_unique<TMessageBoxWatch>([this] {
    if (!FAsking && Visible()) HideInfo();
  });
}

TForm_TopInfo::~TForm_TopInfo() {
  if (qApp) qApp->removeEventFilter(FBoxWatch.get());
  if (Form_TopInfo == this) Form_TopInfo = nullptr;
}

void TForm_TopInfo::UpdateNative() {
  TForm::UpdateNative();
  if (!HandleAllocated()) return;
  QWidget *w = Handle();
  if ((w->windowFlags() & kTopInfoFlags) == kTopInfoFlags) return;
  const bool shown = w->isVisible();
  w->setWindowFlags(kTopInfoFlags);
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  if (shown) w->show();
}

void TForm_TopInfo::ShowInfo() {
  SetVisible(true);  // runs FormShow
  PaintNow();
}

void TForm_TopInfo::PaintNow() {
  Invalidate();
  Update();
}

void TForm_TopInfo::ShowUntilVisible(const QString &text, TCustomForm *watchedForm) {
  if (KTTools::SilentMode) return;
  if (Visible()) HideInfo();
  Panel->SetCaption(text);
  FWatchedForm = watchedForm;
  FWatching = watchedForm != nullptr;
  FTicksLeft = 0;
  FCaptureMouse = false;
  ShowInfo();
}

void TForm_TopInfo::ShowForTicks(const QString &text, int ticks) {
  if (KTTools::SilentMode) return;
  if (Visible()) HideInfo();
  Panel->SetCaption(text);
  FWatchedForm = nullptr;
  FWatching = false;
  FTicksLeft = ticks;
  FCaptureMouse = false;
  ShowInfo();
}

void TForm_TopInfo::ShowWithCancel(const QString &text) {
  FCancelConfirmed = false;
  if (KTTools::SilentMode) return;
  if (Visible()) HideInfo();
  Panel->SetCaption(text);
  FWatchedForm = nullptr;
  FWatching = false;
  FTicksLeft = 0;
  FCaptureMouse = false;
  ProgressPanel->SetVisible(true);
  ShowInfo();
}

void TForm_TopInfo::HideInfo() {
  CloseTimer->SetEnabled(false);
  FTicksLeft = 0;
  FWatchedForm = nullptr;
  FWatching = false;
  SetVisible(false);
  ProgressPanel->SetVisible(false);
  PaintNow();
}

// The frame line is the window's edge: no white margin lies around it, where it would stand out over the
// window below.
void TForm_TopInfo::Layout() {
  TCanvas *canvas = Canvas();
  canvas->Font()->Assign(*Font());
  int panelWidth = KTTools::GetTextWidthW(canvas, Panel->Caption()) + 40;
  if (ProgressPanel->Visible() && AbortBtnPanel->Visible())
    panelWidth = std::max(panelWidth, 2 * AbortBtnPanel->Width() + 40);
  Panel->SetBounds(kFrameWidth, kFrameWidth, panelWidth, Panel->Height());
  ProgressPanel->SetBounds(Panel->Left(), Panel->Top() + Panel->Height(), panelWidth,
                           ProgressPanel->Height());
  SetClientHeight(Panel->Height() + (ProgressPanel->Visible() ? ProgressPanel->Height() : 0) +
                  2 * kFrameWidth);
  SetClientWidth(Panel->Width() + 2 * kFrameWidth);
  Shape->Pen()->SetWidth(kFrameWidth);
  Shape->SetBounds(0, 0, ClientWidth(), ClientHeight());
}

// The form the window belongs to: the active one, else the application's main form while it shows.
TCustomForm *TForm_TopInfo::OwningForm() const {
  TCustomForm *active = Screen ? Screen->ActiveForm() : nullptr;
  if (active && active != this && active->Visible()) return active;
  TCustomForm *main = Application ? Application->MainForm() : nullptr;
  if (main && main != this && main->Visible()) return main;
  return nullptr;
}

void TForm_TopInfo::FormShow(TObject *) {
  if (qApp) qApp->installEventFilter(FBoxWatch.get());
  CloseTimer->SetEnabled(FTicksLeft > 0 || FWatching);
  Layout();
  // Centred on the form it belongs to, so that it covers the middle of that form and none of its heading;
  // without one, a third of the way down the screen.
  if (TCustomForm *owner = OwningForm()) {
    const QRect frame = owner->Handle()->frameGeometry();
    int left = frame.left() + (frame.width() - Width()) / 2;
    int top = frame.top() + (frame.height() - Height()) / 2;
    // Kept on the owner's monitor, as far as it fits there.
    if (TMonitor *monitor = owner->Monitor()) {
      left = std::max(monitor->Left(), std::min(left, monitor->Left() + monitor->Width() - Width()));
      top = std::max(monitor->Top(), std::min(top, monitor->Top() + monitor->Height() - Height()));
    }
    SetBounds(left, top, Width(), Height());
  } else if (Screen) {
    SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 3, Width(), Height());
  }
  Shape->Pen()->SetColor(clQVDarkBlue);
  Panel->Font()->SetColor(clQVDarkBlue);
  Panel->Font()->SetHeight(ScaleValue(-19));
}

void TForm_TopInfo::FormHide(TObject *) {
  if (qApp) qApp->removeEventFilter(FBoxWatch.get());
  if (FCaptureMouse) SetMouseCapture(false);
}

void TForm_TopInfo::FormMouseUp(TObject *, TMouseButton, TShiftState, int, int) {
  if (FCaptureMouse) SetMouseCapture(true);
}

void TForm_TopInfo::FormDeactivate(TObject *) {}

void TForm_TopInfo::CloseTimerTimer(TObject *) {
  if (FTicksLeft > 0) {
    --FTicksLeft;
    if (FTicksLeft == 0 && Visible()) HideInfo();
  }
  // A watched form that no longer exists will never show: it counts as visible.
  if (FWatching && (!FWatchedForm || FWatchedForm->Visible())) HideInfo();
}

void TForm_TopInfo::SetText(const QString &text) {
  Panel->SetCaption(text);
  Layout();
  ProcessCancelButton();
  PaintNow();
}

void TForm_TopInfo::SetPercent(int percent) {
  ProgressBar->SetPosition(percent);
  CountLabel->SetCaption(QString::number(percent) + QLatin1Char('%'));
  ProcessCancelButton();
  PaintNow();
}

void TForm_TopInfo::ZipTotalPercentDone(TObject *, double percent) {
  SetPercent(int(percent));
}

// While the caller is busy, a click on Cancel is handled here.
void TForm_TopInfo::ProcessCancelButton() {
  if (ProgressPanel->Visible() && AbortBtnPanel->Visible() && Application) Application->ProcessMessages();
}

void TForm_TopInfo::CancelBtnClick(TObject *) {
  const QString question = Panel->Caption() + QStringLiteral("\r\n\r\n") +
                           TranslateText(QStringLiteral("M(oe)chten Sie den Vorgang abbrechen?"));
  FAsking = true;
  const int answer =
      MessageTools::ShowMessageBox(MessageTools::MB_YESNO | MessageTools::MB_ICONQUESTION, question);
  FAsking = false;
  if (answer == MessageTools::IDYES) {
    FCancelConfirmed = true;
    HideInfo();
  }
}

namespace {
// The busy window shows the text of the wait for the server (and the wait hides it at its end).
bool gShownForServerWait = false;

QString ServerWaitText() {
  return TranslateText(QStringLiteral("Der Server antwortet nicht, warte auf seine Antwort..."));
}
}  // namespace

void KeepWindowsWhileServerWaits(int64_t waitedMs) {
  if (waitedMs < 0) {
    if (gShownForServerWait && Form_TopInfo && Form_TopInfo->Visible() &&
        Form_TopInfo->Panel->Caption() == ServerWaitText())
      Form_TopInfo->HideInfo();
    gShownForServerWait = false;
    return;
  }
  if (waitedMs >= kServerSilentMs && !gShownForServerWait && Form_TopInfo && !Form_TopInfo->Visible()) {
    Form_TopInfo->ShowUntilVisible(ServerWaitText(), nullptr);
    gShownForServerWait = Form_TopInfo->Visible();
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
}

// The busy and progress window: a small borderless window that stays on top of everything and shows one
// line of text while the program is busy, until a watched form becomes visible or for a number of timer
// ticks. It also carries a progress bar with a Cancel button.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

#include "frames/QVBitBtnFrame.h"
#include "frames/QVProgressBarFrame.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TuqTranslater;

class TForm_TopInfo : public TForm {
  Q_OBJECT
 public:
  explicit TForm_TopInfo(TComponent *AOwner);
  ~TForm_TopInfo() override;

  // Shows the text until the watched form is visible (checked every tick); a watched form that is
  // destroyed counts as visible.
  void ShowUntilVisible(const QString &text, TCustomForm *watchedForm);
  // Shows the text for that many ticks of 200 ms.
  void ShowForTicks(const QString &text, int ticks);
  void HideInfo();
  // Shows the text with the progress part and its Cancel button until HideInfo, for a wait the user may
  // end: CancelConfirmed tells whether the user confirmed Cancel since.
  void ShowWithCancel(const QString &text);
  bool CancelConfirmed() const { return FCancelConfirmed; }
  // Replaces the shown text and adapts the size.
  void SetText(const QString &text);
  // Sets the progress bar and the percent label.
  void SetPercent(int percent);
  // Handler for an archive's overall-progress event.
  void ZipTotalPercentDone(TObject *Sender, double percent);

  void CancelBtnClick(TObject *Sender);
  void CloseTimerTimer(TObject *Sender);
  void FormShow(TObject *Sender);
  void FormHide(TObject *Sender);
  void FormMouseUp(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void FormDeactivate(TObject *Sender);

  TCustomForm *WatchedForm() const { return FWatchedForm.data(); }
  int TicksLeft() const { return FTicksLeft; }

  TShape *Shape;
  TPanel *Panel;
  TPanel *ProgressPanel;
  TPanel *AbortBtnPanel;
  TfmeQVBitBtn *CancelBtn;
  TPanel *ProgressBarPanel;
  TfmeQVProgressBar *ProgressBar;
  TLabel *CountLabel;
  TTimer *CloseTimer;
  TuqTranslater *uqTranslater;

 protected:
  void UpdateNative() override;

 private:
  void Layout();
  TCustomForm *OwningForm() const;
  void ShowInfo();
  void PaintNow();
  void ProcessCancelButton();

  QPointer<TCustomForm> FWatchedForm;
  // Set while a form is watched, so that a watched form that was destroyed is noticed.
  bool FWatching = false;
  int FTicksLeft = 0;
  bool FCaptureMouse = false;
  bool FCancelConfirmed = false;
  // Set while the window asks its own cancel question, which shows over it.
  bool FAsking = false;
  // Watches, while the window shows, for a message box coming: the window goes before it, so that it never
  // stands over or beside the box.
  std::unique_ptr<QObject> FBoxWatch;
};

// How the window thread waits for the server (bound as the transports' reply wait of that thread): the
// windows stay painted (the window system's events and the program's pending paints are let through, but
// neither input nor timers), and once the server has been silent for kServerSilentMs the busy window says
// that the program waits for the server's answer, until the answer or the wait's end, unless it already
// shows a text of its own. waitedMs -1 ends the wait.
void KeepWindowsWhileServerWaits(int64_t waitedMs);
inline constexpr int64_t kServerSilentMs = 1500;

// The process-wide busy window; null while none exists.
extern TForm_TopInfo *Form_TopInfo;

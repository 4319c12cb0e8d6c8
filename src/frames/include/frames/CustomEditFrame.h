// The single-line edit of the skinned controls: a frame that hosts one borderless edit in the text area of
// its workspace. The frame paints everything around the text; the inner edit does the typing, caret,
// selection and clipboard work. The frame forwards the edit's properties and operations, raises the inner
// edit's events as its own, sees the inner edit's messages through a subclass of its window, and passes the
// focus on to it. While designing there is no inner edit: the properties are kept by the frame, which then
// paints the text itself.
#pragma once

#include <QChar>
#include <QString>
#include <functional>

#include "ToolsGui/GenericToolsWindow.h"
#include "frames/CustomControlFrame.h"
#include "vcl/StdCtrls.h"

using TEditMessageHandlingEvent = std::function<void(TObject *Sender, TMessage &Message, bool &Handled)>;
using TEditMessageHandledEvent = std::function<void(TObject *Sender, TMessage &Message)>;

class TfmeCustomEdit : public TfmeCustomControl {
  Q_OBJECT
  Q_PROPERTY(bool AutoSelect READ GetAutoSelect WRITE SetAutoSelect)
  Q_PROPERTY(bool HideSelection READ GetHideSelection WRITE SetHideSelection)
  Q_PROPERTY(int MaxLength READ GetMaxLength WRITE SetMaxLength)
  Q_PROPERTY(bool ReadOnly READ GetReadOnly WRITE SetReadOnly)
  Q_PROPERTY(QString Text READ GetText WRITE SetText)

 public:
  explicit TfmeCustomEdit(TComponent *AOwner);
  ~TfmeCustomEdit() override;

  // The forwarded properties: the inner edit's when there is one, else the frame's own values (an
  // operation without a kept value reads 0, false or empty and does nothing when set).
  virtual bool GetAutoSelect() const;
  virtual bool GetCanUndo() const;
  virtual TEditCharCase GetCharCase() const;
  virtual bool GetHideSelection() const;
  virtual int GetMaxLength() const;
  virtual bool GetModified() const;
  virtual QChar GetPasswordChar() const;
  virtual bool GetReadOnly() const;
  virtual int GetSelLength() const;
  virtual int GetSelStart() const;
  virtual QString GetSelText() const;
  QString GetText() const override;
  virtual TRect GetEditRect() const { return FEditRect; }
  virtual void SetAutoSelect(bool value);
  virtual void SetCharCase(TEditCharCase value);
  virtual void SetHideSelection(bool value);
  virtual void SetMaxLength(int value);
  virtual void SetModified(bool value);
  virtual void SetPasswordChar(QChar value);
  virtual void SetReadOnly(bool value);
  virtual void SetSelLength(int value);
  virtual void SetSelStart(int value);
  virtual void SetSelText(const QString &value);

  // The edit operations of the inner edit; nothing without one.
  virtual void Clear();
  virtual void ClearSelection();
  virtual void ClearUndo();
  virtual void CopyToClipboard();
  virtual void CutToClipboard();
  virtual void GetSelTextBuf(QChar *Buffer, int BufSize);
  virtual void PasteFromClipboard();
  virtual void SelectAll();
  virtual void SetSelTextBuf(const QChar *Buffer);
  virtual void Undo();

  // Whether the mouse is over the frame and inside the text area.
  virtual bool IsMouseInEdit() const;
  // Places the text area (and the inner edit on it) in the workspace.
  virtual void MeasureEditSpace();
  // Whether the inner edit is shown.
  virtual bool GetEditVisible();

  void SetFocus() override;
  bool Focused() const override;
  bool CanFocus() const override;
  void ClearEvents() override;
  void Loaded() override;
  void WndProc(TMessage &Message) override;

  TEdit *InnerEdit() const { return FInnerEdit; }
  // The inner edit's window procedure as the frame watches it; null while not attached.
  TControl *WatchedEditWindow() const { return FEditMessagePlugin.Window(); }

  // The inner edit's change is passed on as Change while set.
  bool NotifyChange = true;
  // The I-beam cursor shows while the mouse is over the text area.
  bool IBeamOverEdit = true;

  TNotifyEvent OnChange;
  TMeasureWorkSpaceEvent OnMeasureEditSpace;
  TEditMessageHandlingEvent OnHandlingEditMessage;
  TEditMessageHandledEvent OnHandledEditMessage;

 protected:
  virtual void DoMeasureEditSpace(TRect &rect);
  virtual void EditChange(TObject *Sender);
  virtual void EditClick(TObject *Sender);
  virtual void EditDblClick(TObject *Sender);
  virtual void EditKeyDown(TObject *Sender, WORD &Key, TShiftState Shift);
  virtual void EditKeyPress(TObject *Sender, QChar &Key);
  virtual void EditKeyUp(TObject *Sender, WORD &Key, TShiftState Shift);
  virtual void EditExit(TObject *Sender);
  virtual void EditEnter(TObject *Sender);
  virtual void Change();
  virtual void HandlingEditMessage(TMessage &Message, bool &Handled);
  virtual void HandledEditMessage(TMessage &Message);
  // Attaches the subclass to the inner edit's window; the inner edit calls it whenever its window appears.
  void AttachEditMessagePlugin();
  bool Designing() const { return FDesigning; }

  void TextChanged() override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaint() override;
  void CMEnabledChanged(TMessage &Message) override;
  void WMGetDlgCode(TMessage &Message) override;
  void CMCursorChanged(TMessage &Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void DoEnter() override;
  void DoExit() override;

 private:
  friend class TFrameInnerEdit;
  bool FDesigning = false;
  bool FAutoSelect = true;
  TEditCharCase FCharCase = ecNormal;
  TEdit *FInnerEdit = nullptr;
  TRect FEditRect;
  bool FCursorGuard = false;
  bool FHideSelection = true;
  TCursor FSavedCursor = crDefault;
  int FMaxLength = 0;
  QChar FPasswordChar;
  bool FReadOnly = false;
  GenericTools::TWindowMessagePlugin FEditMessagePlugin;
  // A wheel message the frame already had from the inner edit's window: the same message coming up from
  // the inner edit's window to the frame's is not handled twice.
  bool FWheelSeen = false;
  WPARAM FWheelWParam = 0;
  LPARAM FWheelLParam = 0;
  LRESULT FWheelResult = 0;
};

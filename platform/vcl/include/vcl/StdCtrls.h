// The standard controls: label, edit, memo, combo box, button, check box, radio button and list box.
// Windowed ones wrap one Qt control and keep the component state (texts, items, checks) themselves.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "vcl/Controls.h"

class TCustomLabel : public TGraphicControl {
  Q_OBJECT
 public:
  explicit TCustomLabel(TComponent *AOwner);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout l);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool value) { FShowAccelChar = value; }
  TWinControl *FocusControl() const { return FFocusControl.data(); }
  void SetFocusControl(TWinControl *control) { FFocusControl = control; }

 protected:
  void Paint() override;
  bool CanAutoSize(int &newWidth, int &newHeight) override;
  void CMDialogChar(TMessage &Message) override;
  unsigned DrawTextFlags() const;

 private:
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false;
  bool FTransparent = false;
  bool FShowAccelChar = true;
  QPointer<TWinControl> FFocusControl;
};

class TLabel : public TCustomLabel {
  Q_OBJECT
 public:
  using TCustomLabel::TCustomLabel;
};

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TCustomEdit : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
 public:
  explicit TCustomEdit(TComponent *AOwner);
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  QChar PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(QChar c);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase value);
  int SelStart() const;
  void SetSelStart(int value);
  int SelLength() const;
  void SetSelLength(int value);
  void SelectAll();
  // Entering the edit from the keyboard or by code selects the whole text (a click places the caret).
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool value) { FAutoSelect = value; }
  // Takes back the last edit of the user; setting the text from code forgets what could be undone.
  bool CanUndo() const;
  void Undo();
  // Forgets what could be undone; the text, the caret and the selection stay.
  void ClearUndo();
  // The selected text; setting it replaces the selection (or inserts at the caret) as typing would.
  QString SelText() const;
  void SetSelText(const QString &value);
  // Copies up to BufSize - 1 characters of the selection and a terminating 0; the number copied.
  int GetSelTextBuf(QChar *Buffer, int BufSize) const;
  // Replaces the selection by the 0-terminated text.
  void SetSelTextBuf(const QChar *Buffer);
  void Clear() { SetText(QString()); }
  void ClearSelection() { SetSelText(QString()); }
  // The clipboard: a masked edit (PasswordChar set) neither copies nor cuts; cut, paste and clearing
  // change nothing in a read-only edit.
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  // Whether the user changed the text since it was last set from code (or Modified was cleared).
  bool Modified() const;
  void SetModified(bool value);
  // The selection is drawn only while the edit has the focus (the default), or always.
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool value);
  TNotifyEvent OnChange;
  bool HandleEvent(QObject *watched, QEvent *event) override;

 protected:
  QWidget *CreateHandleWidget(QWidget *parentWidget) override;
  void InitializeHandle() override;
  void TextChanged() override;
  void DoEnter() override;
  bool NativePainting() const override { return true; }
  LRESULT DefaultDlgCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
  virtual void Change();
  QLineEdit *Edit() const;

 private:
  int FMaxLength = 0;
  bool FReadOnly = false;
  QChar FPasswordChar;
  TEditCharCase FCharCase = ecNormal;
  bool FSyncing = false;
  bool FAutoSelect = true;
  bool FHideSelection = true;
  bool FModified = false;
  // Takes the line edit's text into the control after an edit operation changed it.
  void TakeEditText();
  // Shows or hides the selection as HideSelection and the focus ask.
  void ApplySelectionLook(bool focused);
  // How the focus came, while the focus-in is handled.
  Qt::FocusReason FFocusReason = Qt::OtherFocusReason;
};

class TEdit : public TCustomEdit {
  Q_OBJECT
 public:
  using TCustomEdit::TCustomEdit;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Position and range of a scroll bar in lines: nPos runs from nMin to nMax - nPage + 1.
struct TScrollInfo {
  int nMin = 0;
  int nMax = 0;
  int nPage = 0;
  int nPos = 0;
};

// The objects of GetScrollBarInfo and the states of a bar (rgstate[0] is the bar as a whole).
constexpr int OBJID_VSCROLL = -5, OBJID_HSCROLL = -6;
constexpr uint32_t STATE_SYSTEM_UNAVAILABLE = 0x00000001, STATE_SYSTEM_INVISIBLE = 0x00008000;
struct TScrollBarInfo {
  uint32_t rgstate[6] = {};
};

class TMemo : public TWinControl {
  Q_OBJECT
 public:
  explicit TMemo(TComponent *AOwner);
  ~TMemo() override;
  // The lines; changing them updates the window, typing updates them.
  TStrings *Lines() { return &FLines; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool value) { FWantReturns = value; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool value) { FWantTabs = value; }
  // The most characters the user can bring in (typing, pasting), line breaks counting as two; 0 sets no
  // limit. Text set from code is not cut.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int value);
  // The selection is drawn only while the memo has the focus (the default), or always.
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle value);
  // Every line is placed by the alignment.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  // bsNone takes away the sunken edge.
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  // The bevels are drawn only with a BevelKind other than bkNone, which nothing here sets; the values are
  // kept for those who read them back.
  TBevelEdges BevelEdges() const { return FBevelEdges; }
  void SetBevelEdges(TBevelEdges value) { FBevelEdges = value; }
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut value) { FBevelInner = value; }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value) { FBevelOuter = value; }
  TBevelKind BevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelKind value) { FBevelKind = value; }
  // The text area: the bounds less the edge and the bars that ScrollBars shows.
  TRect ClientRect() const override;
  bool CanUndo() const;
  void Undo();
  // Takes back what Undo took back (until the user edits again).
  bool CanRedo() const;
  void Redo();
  // Forgets what could be undone and redone.
  void ClearUndo();
  // The selection, its line breaks as CR LF, so that a whole selection is as long as the text.
  QString SelText() const;
  int SelLength() const { return int(SelText().size()); }
  // The length of the text as the window holds it: its line breaks count as CR LF, no break after the last
  // line (the lines' Text adds one).
  int GetTextLen() const;
  void SelectAll();
  // Removes the selected text (not in a read-only memo).
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  // Scrolling: the first line in view (0 without a window), the number of lines (a wrapped line counts
  // once per screen line), the vertical bar's position and range in lines and the horizontal bar's in
  // pixels (all 0 without a window); ScrollToLine brings a line to the top as far as the range allows.
  int FirstVisibleLine() const;
  int LineCount() const;
  TScrollInfo GetVertScrollInfo() const;
  TScrollInfo GetHorzScrollInfo() const;
  // The bar of SB_HORZ or SB_VERT; false (info untouched) for another bar or without a window.
  bool GetScrollInfo(int bar, TScrollInfo &info) const;
  // The state of the bar of OBJID_HSCROLL or OBJID_VSCROLL: invisible when ScrollBars does not show it,
  // unavailable when there is nothing to scroll or the memo is disabled. False (info untouched) for
  // another object or without a window.
  bool GetScrollBarInfo(int object, TScrollBarInfo &info) const;
  void ScrollToLine(int line);
  TNotifyEvent OnChange;
  bool HandleEvent(QObject *watched, QEvent *event) override;

 protected:
  QWidget *CreateHandleWidget(QWidget *parentWidget) override;
  void InitializeHandle() override;
  std::vector<QWidget *> EventWidgets() const override;
  QString GetText() const override { return FLines.Text(); }
  void TextChanged() override;
  bool NativePainting() const override { return true; }
  LRESULT DefaultDlgCode() const override;
  // WM_HSCROLL / WM_VSCROLL scroll the memo as the scroll bars would (lines and pages, a position, the
  // ends); positions outside the range stop at its ends.
  void Dispatch(TMessage &Message) override;

 private:
  void LinesChanged();
  QPlainTextEdit *Editor() const;
  TStringList FLines;
  bool FReadOnly = false, FWordWrap = true, FWantReturns = true, FWantTabs = false, FSyncing = false;
  bool FHideSelection = true;
  int FMaxLength = 0;
  TScrollStyle FScrollBars = ssNone;
  TAlignment FAlignment = taLeftJustify;
  TFormBorderStyle FBorderStyle = bsSingle;
  TBevelEdges FBevelEdges = beLeft | beTop | beRight | beBottom;
  TBevelCut FBevelInner = bvRaised, FBevelOuter = bvLowered;
  TBevelKind FBevelKind = bkNone;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
 public:
  explicit TComboBox(TComponent *AOwner);
  ~TComboBox() override;
  TStrings *Items() { return &FItems; }
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle style);
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int value) { FDropDownCount = value; }
  bool DroppedDown() const;
  TNotifyEvent OnChange, OnSelect;

 protected:
  QWidget *CreateHandleWidget(QWidget *parentWidget) override;
  void InitializeHandle() override;
  std::vector<QWidget *> EventWidgets() const override;
  void TextChanged() override;
  bool NativePainting() const override { return true; }
  LRESULT DefaultDlgCode() const override;

 private:
  void ItemsChanged();
  QComboBox *Combo() const;
  TStringList FItems;
  int FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  int FDropDownCount = 8;
  bool FSyncing = false;
};

// A push button; Enter presses the default button and Escape the cancel button of its form. A modal
// result is handed to the form when the button is clicked.
class TButton : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(bool Default READ Default WRITE SetDefault)
  Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
 public:
  explicit TButton(TComponent *AOwner);
  bool Default() const { return FDefault; }
  void SetDefault(bool value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int value) { FModalResult = value; }
  void Click() override;

 protected:
  QWidget *CreateHandleWidget(QWidget *parentWidget) override;
  void InitializeHandle() override;
  void TextChanged() override;
  bool NativePainting() const override { return true; }
  LRESULT DefaultDlgCode() const override { return DLGC_BUTTON; }
  void CMDialogKey(TMessage &Message) override;
  void CMDialogChar(TMessage &Message) override;
  // The default button is active unless another button has the focus; a focused button is active itself.
  bool IsActive() const;

 private:
  bool FDefault = false, FCancel = false;
  int FModalResult = 0;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// Check box and radio button: Checked changes run OnClick, as a click does.
class TButtonControl : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
 public:
  explicit TButtonControl(TComponent *AOwner);
  virtual bool Checked() const = 0;
  // Setting the check from code clicks, except while the check comes from the action.
  virtual void SetChecked(bool value) = 0;

 protected:
  friend class TButtonActionLink;
  bool NativePainting() const override { return true; }
  void TextChanged() override;
  std::unique_ptr<TControlActionLink> CreateActionLink() override;
  // Also takes the action's Checked.
  void ActionChange(TObject *Sender, bool CheckDefaults) override;
  // Sets the check without clicking.
  void SetCheckedQuietly(bool value);
  bool FClicksDisabled = false;
};

// The link of a check box or radio button: Checked follows the action too.
class TButtonActionLink : public TWinControlActionLink {
 public:
  explicit TButtonActionLink(TButtonControl *client) : TWinControlActionLink(client), FButton(client) {}
  bool IsCheckedLinked() const override;
  void SetChecked(bool value) override;

 private:
  TButtonControl *FButton;
};

class TCheckBox : public TButtonControl {
  Q_OBJECT
 public:
  explicit TCheckBox(TComponent *AOwner);
  bool Checked() const override { return FState == cbChecked; }
  void SetChecked(bool value) override { SetState(value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState state);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool value) { FAllowGrayed = value; }

 protected:
  QWidget *CreateHandleWidget(QWidget *parentWidget) override;
  void InitializeHandle() override;

 private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
};

// Checking a radio button clears the other radio buttons of the same parent.
class TRadioButton : public TButtonControl {
  Q_OBJECT
 public:
  explicit TRadioButton(TComponent *AOwner);
  bool Checked() const override { return FChecked; }
  void SetChecked(bool value) override;

 protected:
  QWidget *CreateHandleWidget(QWidget *parentWidget) override;
  void InitializeHandle() override;

 private:
  bool FChecked = false;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
using TDrawItemEvent =
    std::function<void(TWinControl *Control, int Index, TRect Rect, TOwnerDrawState State)>;

class TCustomListBox : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
 public:
  explicit TCustomListBox(TComponent *AOwner);
  ~TCustomListBox() override;
  TStrings *Items() { return &FItems; }
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);
  int Count() const { return FItems.Count(); }
  // With MultiSelect a click toggles a row and any number of rows may be selected; without it the one
  // selected row is ItemIndex's.
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool value);
  bool Selected(int index) const;
  void SetSelected(int index, bool value);
  int SelCount() const;
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle style);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int value);
  TRect ItemRect(int index) const;
  int ItemAtPos(const TPoint &pos, bool existing) const;
  TCanvas *Canvas() { return &FCanvas; }
  // The rows' area: inside the sunken edge the list draws within its bounds (the whole list without it).
  TRect ClientRect() const override;
  TPoint ClientOffset() const override { return TPoint(EdgeWidth(), EdgeWidth()); }
  // bsNone takes away the sunken edge: the rows fill the list's bounds.
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);
  // Width of the edge around the rows: kEdge with the sunken edge, 0 without it.
  int EdgeWidth() const { return FBorderStyle == bsNone ? 0 : kEdge; }
  TDrawItemEvent OnDrawItem;
  // Width of the sunken edge around the rows.
  static constexpr int kEdge = 2;

 protected:
  QWidget *CreateHandleWidget(QWidget *parentWidget) override;
  void InitializeHandle() override;
  std::vector<QWidget *> EventWidgets() const override;
  bool NativePainting() const override { return true; }
  LRESULT DefaultDlgCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
  virtual void ItemsChanged();
  virtual void DrawItem(int index, const TRect &rect, TOwnerDrawState state);
  QListWidget *List() const;
  TStringList FItems;
  TCanvas FCanvas;
  bool FSyncing = false;

 private:
  friend class TListItemPainter;
  void ApplySelection();
  void ApplyBorder(QListWidget *l) const;
  int FItemIndex = -1;
  TListBoxStyle FStyle = lbStandard;
  int FItemHeight = 16;
  bool FMultiSelect = false;
  TFormBorderStyle FBorderStyle = bsSingle;
  // The rows' selection by position while MultiSelect is set.
  std::vector<bool> FSelected;
};

class TListBox : public TCustomListBox {
  Q_OBJECT
 public:
  using TCustomListBox::TCustomListBox;
};

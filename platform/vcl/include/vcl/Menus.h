// Menu items and the popup menu, shown as a Qt menu built from the items when it pops up. Items may take
// their state from an action, and an owner-drawn menu lets its items measure and paint themselves.
#pragma once

#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <map>

#include "vcl/Controls.h"

class TMenuItem;

// A shortcut from a virtual key and its shift keys (only Shift, Ctrl and Alt count).
TShortCut ShortCut(WORD Key, TShiftState Shift);
// The shortcut as Qt writes key sequences for the user ("Ctrl+S"; Qt's installed translator gives the
// key names their language); empty for none or for a key Qt does not know.
QString ShortCutToText(TShortCut shortCut);
QKeySequence ShortCutToKeySequence(TShortCut shortCut);

// Automatic menu behaviour: maAutomatic lets the menu do it, maManual leaves the items as they are,
// maParent takes the parent's setting.
enum TMenuAutoFlag { maAutomatic, maManual, maParent };

// An item that starts a new column of its menu: mbBreak without, mbBarBreak with a line between the columns.
enum TMenuBreak { mbNone, mbBreak, mbBarBreak };

using TMenuMeasureItemEvent = std::function<void(TObject *Sender, TCanvas *ACanvas, int &Width, int &Height)>;
using TMenuDrawItemEvent =
    std::function<void(TObject *Sender, TCanvas *ACanvas, const TRect &ARect, bool Selected)>;
using TAdvancedMenuDrawItemEvent =
    std::function<void(TObject *Sender, TCanvas *ACanvas, const TRect &ARect, TOwnerDrawState State)>;

// The link of a menu item: caption, checked, enabled, hint, image, group and visible state follow the
// action while the item still shows the action's former value.
class TMenuActionLink : public TClientActionLink<TMenuItem> {
 public:
  using TClientActionLink<TMenuItem>::TClientActionLink;
  bool IsCheckedLinked() const override;
  bool IsGroupIndexLinked() const override;
  bool IsImageIndexLinked() const override;
  bool IsShortCutLinked() const override;
  void SetChecked(bool value) override;
  void SetGroupIndex(int value) override;
  void SetImageIndex(int value) override;
  void SetShortCut(TShortCut value) override;
};

class TMenuItem : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
 public:
  explicit TMenuItem(TComponent *AOwner);
  ~TMenuItem() override;
  QString Caption() const { return FCaption; }
  void SetCaption(const QString &caption) { FCaption = caption; }
  QString Hint() const { return FHint; }
  void SetHint(const QString &hint) { FHint = hint; }
  bool Checked() const { return FChecked; }
  // Checking a radio item clears the other radio items of its group.
  void SetChecked(bool value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool value) { FRadioItem = value; }
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value) { FGroupIndex = value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value) { FImageIndex = value; }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool value) { FAutoCheck = value; }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut value) { FShortCut = value; }
  TMenuBreak Break() const { return FBreak; }
  void SetBreak(TMenuBreak value) { FBreak = value; }
  // A picture shown beside the caption when the menu's image list gives none (empty until drawn on).
  TBitmap *Bitmap();

  int Count() const { return int(FItems.size()); }
  TMenuItem *Items(int index) const { return FItems[size_t(index)]; }
  TMenuItem *Parent() const { return FParent; }
  void Add(TMenuItem *item);
  void Insert(int index, TMenuItem *item);
  void Remove(TMenuItem *item);
  void Clear();
  bool IsLine() const { return FCaption == QLatin1String("-"); }
  // An enabled item checks itself (AutoCheck, unless its action checks), then runs OnClick when assigned,
  // else its action.
  virtual void Click();
  TNotifyEvent OnClick;

  // The action the item shows and executes; setting one (again) takes all of its state.
  TBasicAction *Action() const;
  void SetAction(TBasicAction *action);
  TMenuActionLink *ActionLink() const { return FActionLink.get(); }
  // Lets the action update its state; InitiateActions does it for every item below this one.
  void InitiateAction();
  void InitiateActions();

  // Owner drawing: the size of the item (OnMeasureItem may change the default size) and its picture
  // (OnAdvancedDrawItem, else OnDrawItem, else the default look) on the menu's canvas.
  virtual void MeasureItem(TCanvas *ACanvas, int &Width, int &Height);
  virtual void AdvancedDrawItem(TCanvas *ACanvas, const TRect &ARect, TOwnerDrawState State);
  TMenuMeasureItemEvent OnMeasureItem;
  TMenuDrawItemEvent OnDrawItem;
  TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

 protected:
  void Notification(TComponent *component, TOperation operation) override;
  virtual void ActionChange(TObject *Sender, bool CheckDefaults);
  // The look of an owner-drawn item without a draw handler: menu colours, check mark, caption.
  virtual void DrawItem(TCanvas *ACanvas, const TRect &ARect, TOwnerDrawState State);

 private:
  friend class TPopupMenu;
  std::unique_ptr<TMenuActionLink> FActionLink;
  QString FCaption, FHint;
  bool FChecked = false, FEnabled = true, FVisible = true, FRadioItem = false, FAutoCheck = false;
  int FGroupIndex = 0, FImageIndex = -1;
  TShortCut FShortCut = scNone;
  TMenuBreak FBreak = mbNone;
  std::unique_ptr<TBitmap> FBitmap;
  TMenuItem *FParent = nullptr;
  std::vector<TMenuItem *> FItems;
};

// Which part of a popup menu lies at the point it pops up at: its left edge, its right edge or its middle.
enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TComponent {
  Q_OBJECT
 public:
  explicit TPopupMenu(TComponent *AOwner);
  ~TPopupMenu() override;
  TMenuItem *Items() const { return FItems; }
  TCustomImageList *Images() const { return FImages; }
  void SetImages(TCustomImageList *images) { FImages = images; }
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool value) { FAutoPopup = value; }
  TComponent *PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent *c) { FPopupComponent = c; }
  // Items measure and paint themselves (MeasureItem, AdvancedDrawItem) when set; an item with a draw
  // handler is drawn by it also without.
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool value) { FOwnerDraw = value; }
  // maAutomatic (the default): separators at the start or end of a menu and repeated ones are left out
  // when it pops up; maManual shows them as they are.
  TMenuAutoFlag AutoLineReduction() const { return FAutoLineReduction; }
  void SetAutoLineReduction(TMenuAutoFlag value) { FAutoLineReduction = value; }
  TPopupAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment value) { FAlignment = value; }
  // Runs OnPopup, lets the items' actions update, and shows the menu at the screen point without waiting
  // (placed there by Alignment; the top edge always at y); a chosen item runs its Click.
  virtual void Popup(int x, int y);
  // The Qt menu of the last popup (null before the first).
  QMenu *Menu() const { return FMenu.data(); }
  void CloseMenu();
  TNotifyEvent OnPopup;

 private:
  void Fill(QMenu *menu, TMenuItem *parent, bool ownerDraw);
  // The items of a menu with column breaks, laid out in their columns as one panel of the menu.
  void FillColumns(QMenu *menu, const std::vector<TMenuItem *> &shown);
  bool HasDrawHandlers(const TMenuItem *parent) const;
  TMenuItem *FItems;
  QPointer<TCustomImageList> FImages;
  bool FAutoPopup = true, FOwnerDraw = false;
  TMenuAutoFlag FAutoLineReduction = maAutomatic;
  TPopupAlignment FAlignment = paLeft;
  QPointer<TComponent> FPopupComponent;
  QPointer<QMenu> FMenu;
};

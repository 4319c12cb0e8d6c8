// Menu items and the popup menu, shown as a Qt menu built from the items when it pops up.
#pragma once

#include <QMenu>
#include <QPointer>

#include "Controls.h"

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

  int Count() const { return int(FItems.size()); }
  TMenuItem *Items(int index) const { return FItems[size_t(index)]; }
  TMenuItem *Parent() const { return FParent; }
  void Add(TMenuItem *item);
  void Insert(int index, TMenuItem *item);
  void Remove(TMenuItem *item);
  void Clear();
  bool IsLine() const { return FCaption == QLatin1String("-"); }
  // Runs OnClick of an enabled item (after AutoCheck).
  virtual void Click();
  TNotifyEvent OnClick;

 private:
  QString FCaption, FHint;
  bool FChecked = false, FEnabled = true, FVisible = true, FRadioItem = false, FAutoCheck = false;
  int FGroupIndex = 0, FImageIndex = -1;
  TMenuItem *FParent = nullptr;
  std::vector<TMenuItem *> FItems;
};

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
  // Runs OnPopup and shows the menu at the screen point without waiting; a chosen item runs its Click.
  virtual void Popup(int x, int y);
  // The Qt menu of the last popup (null before the first).
  QMenu *Menu() const { return FMenu.data(); }
  void CloseMenu();
  TNotifyEvent OnPopup;

 private:
  void Fill(QMenu *menu, TMenuItem *parent);
  TMenuItem *FItems;
  QPointer<TCustomImageList> FImages;
  bool FAutoPopup = true;
  QPointer<TComponent> FPopupComponent;
  QPointer<QMenu> FMenu;
};

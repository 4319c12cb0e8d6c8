// Menu items and the popup menu.
#include "Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QPixmap>

TMenuItem::TMenuItem(TComponent *AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
  for (TMenuItem *item : FItems) item->FParent = nullptr;
  if (FParent) FParent->Remove(this);
}

void TMenuItem::SetChecked(bool value) {
  FChecked = value;
  if (value && FRadioItem && FParent) {
    for (TMenuItem *other : FParent->FItems) {
      if (other != this && other->FRadioItem && other->FGroupIndex == FGroupIndex) other->FChecked = false;
    }
  }
}

void TMenuItem::Add(TMenuItem *item) {
  Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem *item) {
  if (!item || item == this) return;
  if (item->FParent) item->FParent->Remove(item);
  index = std::clamp(index, 0, Count());
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
}

void TMenuItem::Remove(TMenuItem *item) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), item), FItems.end());
  if (item) item->FParent = nullptr;
}

void TMenuItem::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  if (FAutoCheck) SetChecked(!FChecked);
  if (OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent *AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu() {
  CloseMenu();
}

void TPopupMenu::CloseMenu() {
  if (FMenu) {
    FMenu->close();
    FMenu->deleteLater();
  }
  FMenu = nullptr;
}

void TPopupMenu::Fill(QMenu *menu, TMenuItem *parent) {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem *item = parent->Items(i);
    if (!item->Visible()) continue;
    if (item->IsLine()) {
      menu->addSeparator();
      continue;
    }
    if (item->Count() > 0) {
      Fill(menu->addMenu(item->Caption()), item);
      continue;
    }
    QAction *action = menu->addAction(item->Caption());
    action->setEnabled(item->Enabled());
    action->setCheckable(item->Checked() || item->AutoCheck() || item->RadioItem());
    action->setChecked(item->Checked());
    if (FImages && item->ImageIndex() >= 0)
      action->setIcon(QPixmap::fromImage(FImages->Image(item->ImageIndex())));
    QPointer<TMenuItem> guard(item);
    QObject::connect(action, &QAction::triggered, menu, [guard] {
      if (guard) SafeCall([&] { guard->Click(); });
    });
  }
}

void TPopupMenu::Popup(int x, int y) {
  CloseMenu();
  if (OnPopup) OnPopup(this);
  FMenu = new QMenu();
  FMenu->setAttribute(Qt::WA_DeleteOnClose);
  Fill(FMenu, FItems);
  FMenu->popup(QPoint(x, y));
}

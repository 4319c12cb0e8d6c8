// Menu items, their action links, the popup menu and its owner-drawn form.
#include "vcl/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QFrame>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>

namespace {

// A Qt menu whose items measure and paint themselves through their menu items. Qt prepares an item's
// style option right before it measures or paints it; the menu remembers which item that was, and its
// style asks that item.
class TOwnerDrawMenu : public QMenu {
 public:
  explicit TOwnerDrawMenu(QWidget *parent = nullptr);
  void Bind(const QAction *action, TMenuItem *item) { FItems[action] = item; }
  TMenuItem *PreparedItem() const {
    const auto it = FItems.find(FPrepared);
    return it == FItems.end() ? nullptr : it->second.data();
  }

 protected:
  void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override {
    QMenu::initStyleOption(option, action);
    FPrepared = action;
  }

 private:
  std::map<const QAction *, QPointer<TMenuItem>> FItems;
  mutable const QAction *FPrepared = nullptr;
};

class TOwnerDrawMenuStyle : public QProxyStyle {
 public:
  QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                         const QWidget *widget) const override {
    TMenuItem *item = type == CT_MenuItem ? ItemOf(widget) : nullptr;
    if (!item) return QProxyStyle::sizeFromContents(type, option, size, widget);
    TCanvas canvas;  // no surface: text measures on a scratch context
    int width = 0, height = 0;
    SafeCall([&] { item->MeasureItem(&canvas, width, height); });
    return QSize(std::max(0, width), std::max(0, height));
  }

  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override {
    TMenuItem *item = element == CE_MenuItem ? ItemOf(widget) : nullptr;
    const auto *menuOption = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (!item || !menuOption) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    TOwnerDrawState state = 0;
    if (option->state & State_Selected) state |= odSelected;
    if (!(option->state & State_Enabled)) state |= odDisabled | odGrayed;
    if (menuOption->checked) state |= odChecked;
    const QRect r = option->rect;
    painter->save();
    TCanvas canvas;
    canvas.SetHandle(painter);
    SafeCall([&] {
      item->AdvancedDrawItem(&canvas, TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1), state);
    });
    canvas.SetHandle(nullptr);
    painter->restore();
  }

 private:
  static TMenuItem *ItemOf(const QWidget *widget) {
    const auto *menu = dynamic_cast<const TOwnerDrawMenu *>(widget);
    return menu ? menu->PreparedItem() : nullptr;
  }
};

TOwnerDrawMenu::TOwnerDrawMenu(QWidget *parent) : QMenu(parent) {
  auto *style = new TOwnerDrawMenuStyle;
  style->setParent(this);
  setStyle(style);
}

QString StripAccel(const QString &caption) {
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

}  // namespace

// ---- Shortcuts ----

TShortCut ShortCut(WORD Key, TShiftState Shift) {
  if (Key & 0xFF00) return scNone;
  TShortCut result = Key;
  if (Shift & ssShift) result |= scShift;
  if (Shift & ssCtrl) result |= scCtrl;
  if (Shift & ssAlt) result |= scAlt;
  return result;
}

QKeySequence ShortCutToKeySequence(TShortCut shortCut) {
  const int key = VirtualKeyToQtKey(WORD(shortCut & 0xFF));
  if (!key) return {};
  Qt::KeyboardModifiers modifiers;
  if (shortCut & scShift) modifiers |= Qt::ShiftModifier;
  if (shortCut & scCtrl) modifiers |= Qt::ControlModifier;
  if (shortCut & scAlt) modifiers |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

QString ShortCutToText(TShortCut shortCut) {
  return ShortCutToKeySequence(shortCut).toString(QKeySequence::NativeText);
}

// ---- TMenuActionLink ----

bool TMenuActionLink::IsCheckedLinked() const {
  return TActionLink::IsCheckedLinked() && FClient->Checked() == CustomAction()->Checked();
}
bool TMenuActionLink::IsGroupIndexLinked() const {
  return TActionLink::IsGroupIndexLinked() && FClient->GroupIndex() == CustomAction()->GroupIndex();
}
bool TMenuActionLink::IsImageIndexLinked() const {
  return TActionLink::IsImageIndexLinked() && FClient->ImageIndex() == CustomAction()->ImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() const {
  return TActionLink::IsShortCutLinked() && FClient->ShortCut() == CustomAction()->ShortCut();
}
void TMenuActionLink::SetShortCut(TShortCut value) {
  if (IsShortCutLinked()) FClient->SetShortCut(value);
}
void TMenuActionLink::SetChecked(bool value) {
  if (IsCheckedLinked()) FClient->SetChecked(value);
}
void TMenuActionLink::SetGroupIndex(int value) {
  if (IsGroupIndexLinked()) FClient->SetGroupIndex(value);
}
void TMenuActionLink::SetImageIndex(int value) {
  if (IsImageIndexLinked()) FClient->SetImageIndex(value);
}

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent *AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
  FActionLink.reset();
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
  auto *action = dynamic_cast<TCustomAction *>(Action());
  if (FAutoCheck && !(action && action->AutoCheck())) SetChecked(!FChecked);
  if (OnClick) {
    OnClick(this);
  } else if (FActionLink) {
    FActionLink->Execute(this);
  }
}

TBasicAction *TMenuItem::Action() const {
  return FActionLink ? FActionLink->Action() : nullptr;
}

void TMenuItem::SetAction(TBasicAction *action) {
  AssignClientAction<TMenuActionLink>(
      this, FActionLink, action, [this] { return std::make_unique<TMenuActionLink>(this); },
      [this](TBasicAction *sender, bool checkDefaults) { ActionChange(sender, checkDefaults); });
}

void TMenuItem::Notification(TComponent *component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component && component == Action()) SetAction(nullptr);
}

void TMenuItem::ActionChange(TObject *Sender, bool CheckDefaults) {
  auto *action = dynamic_cast<TCustomAction *>(Sender);
  if (!action) return;
  if (!CheckDefaults || !FAutoCheck) FAutoCheck = action->AutoCheck();
  if (!CheckDefaults || FCaption.isEmpty()) FCaption = action->Caption();
  if (!CheckDefaults || !FChecked) SetChecked(action->Checked());
  if (!CheckDefaults || FEnabled) FEnabled = action->Enabled();
  if (!CheckDefaults || FGroupIndex == 0) FGroupIndex = action->GroupIndex();
  if (!CheckDefaults || FHint.isEmpty()) FHint = action->Hint();
  if (!CheckDefaults || FImageIndex < 0) FImageIndex = action->ImageIndex();
  if (!CheckDefaults || FShortCut == scNone) FShortCut = action->ShortCut();
  if (!CheckDefaults || FVisible) FVisible = action->Visible();
  // The click runs the action's execute from now on (an own OnClick assigned later runs instead).
  if (!CheckDefaults) OnClick = nullptr;
}

TBitmap *TMenuItem::Bitmap() {
  if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
  return FBitmap.get();
}

void TMenuItem::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

void TMenuItem::InitiateActions() {
  for (size_t i = 0; i < FItems.size(); ++i) {
    TMenuItem *item = FItems[i];
    item->InitiateAction();
    if (i < FItems.size() && FItems[i] == item) item->InitiateActions();
  }
}

void TMenuItem::MeasureItem(TCanvas *ACanvas, int &Width, int &Height) {
  const int textHeight = ACanvas->TextHeight(QStringLiteral("Yy"));
  if (IsLine()) {
    Width = 10;
    Height = std::max(5, textHeight / 2);
  } else {
    // Room for the check column on the left and as much again on the right.
    Height = textHeight + 6;
    Width = ACanvas->TextWidth(StripAccel(FCaption)) + 2 * Height;
    if (Count() > 0) Width += Height;
    if (FShortCut != scNone) Width += ACanvas->TextWidth(ShortCutToText(FShortCut)) + Height;
  }
  if (OnMeasureItem) OnMeasureItem(this, ACanvas, Width, Height);
}

void TMenuItem::AdvancedDrawItem(TCanvas *ACanvas, const TRect &ARect, TOwnerDrawState State) {
  if (OnAdvancedDrawItem) {
    OnAdvancedDrawItem(this, ACanvas, ARect, State);
  } else if (OnDrawItem) {
    OnDrawItem(this, ACanvas, ARect, (State & odSelected) != 0);
  } else {
    DrawItem(ACanvas, ARect, State);
  }
}

void TMenuItem::DrawItem(TCanvas *ACanvas, const TRect &ARect, TOwnerDrawState State) {
  const bool selected = (State & odSelected) != 0;
  ACanvas->Brush()->SetColor(selected ? clHighlight : clMenu);
  ACanvas->FillRect(ARect);
  const int h = ARect.Height();
  if (IsLine()) {
    const int middle = ARect.Top + h / 2;
    ACanvas->Pen()->SetColor(clBtnShadow);
    ACanvas->MoveTo(ARect.Left + 2, middle);
    ACanvas->LineTo(ARect.Right - 2, middle);
    return;
  }
  const TColor textColor = (State & odDisabled) ? clGrayText : selected ? clHighlightText : clMenuText;
  if (State & odChecked) {
    // A check mark in the square at the left.
    const int unit = std::max(1, h / 6), x = ARect.Left + (h - 4 * unit) / 2, y = ARect.Top + h / 2;
    ACanvas->Pen()->SetColor(textColor);
    ACanvas->Pen()->SetWidth(std::max(1, unit / 2 + 1));
    ACanvas->MoveTo(x, y);
    ACanvas->LineTo(x + unit, y + unit);
    ACanvas->LineTo(x + 3 * unit + 1, y - 2 * unit);
    ACanvas->Pen()->SetWidth(1);
  }
  ACanvas->Brush()->SetStyle(bsClear);
  ACanvas->Font()->SetColor(textColor);
  TRect textRect(ARect.Left + h, ARect.Top, ARect.Right - h / 2, ARect.Bottom);
  DrawTextW(ACanvas->Handle(), FCaption, -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  if (FShortCut != scNone)
    DrawTextW(ACanvas->Handle(), ShortCutToText(FShortCut), -1, &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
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

bool TPopupMenu::HasDrawHandlers(const TMenuItem *parent) const {
  for (int i = 0; i < parent->Count(); ++i) {
    const TMenuItem *item = parent->Items(i);
    if (item->OnDrawItem || item->OnAdvancedDrawItem || HasDrawHandlers(item)) return true;
  }
  return false;
}

void TPopupMenu::Fill(QMenu *menu, TMenuItem *parent, bool ownerDraw) {
  auto *drawn = dynamic_cast<TOwnerDrawMenu *>(menu);
  std::vector<TMenuItem *> shown;
  for (int i = 0; i < parent->Count(); ++i) {
    if (parent->Items(i)->Visible()) shown.push_back(parent->Items(i));
  }
  if (FAutoLineReduction != maManual) {
    // No separator at either end, none after another.
    std::vector<TMenuItem *> reduced;
    for (TMenuItem *item : shown) {
      if (item->IsLine() && (reduced.empty() || reduced.back()->IsLine())) continue;
      reduced.push_back(item);
    }
    while (!reduced.empty() && reduced.back()->IsLine()) reduced.pop_back();
    shown = reduced;
  }
  // Qt menus know no column breaks: a menu with breaks (and no owner drawing) shows its items as buttons in
  // columns on one panel.
  if (!drawn &&
      std::any_of(shown.begin(), shown.end(), [](TMenuItem *item) { return item->Break() != mbNone; })) {
    FillColumns(menu, shown);
    return;
  }
  for (TMenuItem *item : shown) {
    if (item->IsLine()) {
      QAction *line = menu->addSeparator();
      if (drawn) drawn->Bind(line, item);
      continue;
    }
    if (item->Count() > 0) {
      QMenu *sub = ownerDraw ? new TOwnerDrawMenu(menu) : new QMenu(menu);
      sub->setTitle(item->Caption());
      QAction *subAction = menu->addMenu(sub);
      subAction->setEnabled(item->Enabled());
      if (drawn) drawn->Bind(subAction, item);
      Fill(sub, item, ownerDraw);
      continue;
    }
    QAction *action = menu->addAction(item->Caption());
    if (drawn) drawn->Bind(action, item);
    action->setEnabled(item->Enabled());
    action->setCheckable(item->Checked() || item->AutoCheck() || item->RadioItem());
    action->setChecked(item->Checked());
    action->setShortcut(ShortCutToKeySequence(item->ShortCut()));
    action->setShortcutVisibleInContextMenu(true);
    if (FImages && item->ImageIndex() >= 0) {
      action->setIcon(QPixmap::fromImage(FImages->Image(item->ImageIndex())));
    } else if (item->FBitmap && !item->FBitmap->Image().isNull()) {
      action->setIcon(QPixmap::fromImage(item->FBitmap->Image()));
    }
    QPointer<TMenuItem> guard(item);
    QObject::connect(action, &QAction::triggered, menu, [guard] {
      if (guard) SafeCall([&] { guard->Click(); });
    });
  }
}

void TPopupMenu::FillColumns(QMenu *menu, const std::vector<TMenuItem *> &shown) {
  auto *panel = new QWidget(menu);
  auto *columns = new QHBoxLayout(panel);
  columns->setContentsMargins(2, 2, 2, 2);
  columns->setSpacing(2);
  QVBoxLayout *column = nullptr;
  for (TMenuItem *item : shown) {
    if (!column || item->Break() != mbNone) {
      if (column) {
        column->addStretch();
        if (item->Break() == mbBarBreak) {
          auto *bar = new QFrame(panel);
          bar->setFrameShape(QFrame::VLine);
          bar->setFrameShadow(QFrame::Sunken);
          columns->addWidget(bar);
        }
      }
      column = new QVBoxLayout();
      column->setSpacing(0);
      columns->addLayout(column);
    }
    if (item->IsLine()) {
      auto *line = new QFrame(panel);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      column->addWidget(line);
      continue;
    }
    auto *button = new QToolButton(panel);
    button->setText(item->Caption());
    button->setAutoRaise(true);
    button->setCheckable(item->Checked() || item->AutoCheck() || item->RadioItem());
    button->setChecked(item->Checked());
    button->setEnabled(item->Enabled());
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPointer<TMenuItem> guard(item);
    QPointer<QMenu> owner(menu);
    QObject::connect(button, &QToolButton::clicked, menu, [guard, owner] {
      if (owner) owner->close();
      if (guard) SafeCall([&] { guard->Click(); });
    });
    column->addWidget(button);
  }
  if (column) column->addStretch();
  auto *action = new QWidgetAction(menu);
  action->setDefaultWidget(panel);
  menu->addAction(action);
}

void TPopupMenu::Popup(int x, int y) {
  CloseMenu();
  if (OnPopup) OnPopup(this);
  FItems->InitiateActions();
  const bool ownerDraw = FOwnerDraw || HasDrawHandlers(FItems);
  FMenu = ownerDraw ? new TOwnerDrawMenu() : new QMenu();
  FMenu->setAttribute(Qt::WA_DeleteOnClose);
  Fill(FMenu, FItems, ownerDraw);
  const int width = FMenu->sizeHint().width();
  if (FAlignment == paRight) x -= width;
  if (FAlignment == paCenter) x -= width / 2;
  FMenu->popup(QPoint(x, y));
}

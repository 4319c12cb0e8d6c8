// The check-list box.
#include "vcl/CheckLst.h"

#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "vcl/Forms.h"

TCheckListBox::TCheckListBox(TComponent *AOwner) : TCustomListBox(AOwner) {}

void TCheckListBox::InitializeHandle() {
  TCustomListBox::InitializeHandle();
  QObject::connect(List(), &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
    if (FSyncing) return;
    const int index = List()->row(item);
    if (index < 0 || index >= int(FStates.size())) return;
    const TCheckBoxState now = item->checkState() == Qt::Checked            ? cbChecked
                               : item->checkState() == Qt::PartiallyChecked ? cbGrayed
                                                                            : cbUnchecked;
    if (now == FStates[size_t(index)]) return;
    FStates[size_t(index)] = now;
    SafeCall([this] {
      if (OnClickCheck) OnClickCheck(this);
    });
  });
}

void TCheckListBox::ItemsChanged() {
  FStates.resize(size_t(FItems.Count()), cbUnchecked);
  FEnabled.resize(size_t(FItems.Count()), true);
  TCustomListBox::ItemsChanged();
  for (int i = 0; i < FItems.Count(); ++i) SyncItem(i);
}

void TCheckListBox::SyncItem(int index) {
  QListWidget *l = List();
  if (!l || index < 0 || index >= l->count()) return;
  FSyncing = true;
  QListWidgetItem *item = l->item(index);
  Qt::ItemFlags flags = item->flags() | Qt::ItemIsUserCheckable;
  if (FAllowGrayed) flags |= Qt::ItemIsUserTristate;
  item->setFlags(FEnabled[size_t(index)] ? (flags | Qt::ItemIsEnabled) : (flags & ~Qt::ItemIsEnabled));
  const TCheckBoxState s = FStates[size_t(index)];
  item->setCheckState(s == cbChecked ? Qt::Checked : s == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
  FSyncing = false;
}

bool TCheckListBox::Checked(int index) const {
  return State(index) == cbChecked;
}

void TCheckListBox::SetChecked(int index, bool value) {
  SetState(index, value ? cbChecked : cbUnchecked);
}

TCheckBoxState TCheckListBox::State(int index) const {
  if (index < 0 || index >= FItems.Count())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
  return index < int(FStates.size()) ? FStates[size_t(index)] : cbUnchecked;
}

void TCheckListBox::SetState(int index, TCheckBoxState state) {
  if (index < 0 || index >= FItems.Count())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
  FStates.resize(size_t(FItems.Count()), cbUnchecked);
  FEnabled.resize(size_t(FItems.Count()), true);
  FStates[size_t(index)] = state;
  SyncItem(index);
}

bool TCheckListBox::ItemEnabled(int index) const {
  return index >= 0 && index < int(FEnabled.size()) ? FEnabled[size_t(index)] : true;
}

void TCheckListBox::SetItemEnabled(int index, bool value) {
  if (index < 0 || index >= FItems.Count()) return;
  FEnabled.resize(size_t(FItems.Count()), true);
  FEnabled[size_t(index)] = value;
  SyncItem(index);
}

void TCheckListBox::Toggle(int index) {
  if (index < 0 || index >= FItems.Count() || !ItemEnabled(index)) return;
  const TCheckBoxState s = State(index);
  SetState(index, s == cbUnchecked ? cbChecked : (s == cbChecked && FAllowGrayed) ? cbGrayed : cbUnchecked);
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::KeyPress(QChar &key) {
  TCustomListBox::KeyPress(key);
  if (key == QChar(' ') && ItemIndex() >= 0) {
    Toggle(ItemIndex());
    key = QChar();
  }
}

int TCheckListBox::CheckWidth() const {
  const int ppi = Screen ? Screen->PixelsPerInch() : 96;
  return MulDiv(kCheckSize, ppi, 96) + 2;
}

void TCheckListBox::DrawItem(int index, const TRect &rect, TOwnerDrawState state) {
  if (index >= 0 && index < int(FStates.size()) && FStates[size_t(index)] == cbChecked) state |= odChecked;
  if (Style() == lbStandard) {
    TCustomListBox::DrawItem(index, rect, state);
    return;
  }
  // Owner drawing: the box keeps the check mark in a cell at the row's left and hands the rest of the row
  // to the item's drawing, which may paint over the cell.
  const TRect cell(rect.Left, rect.Top, rect.Left + CheckWidth(), rect.Bottom);
  FCanvas.Brush()->SetColor(Color());
  FCanvas.FillRect(cell);
  if (QPainter *painter = FCanvas.Handle(); painter && List() && index >= 0 && index < int(FStates.size())) {
    QStyleOptionViewItem option;
    option.initFrom(List());
    option.rect = cell.ToQt();
    const TCheckBoxState s = FStates[size_t(index)];
    option.state = (option.state & ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange)) |
                   (s == cbChecked  ? QStyle::State_On
                    : s == cbGrayed ? QStyle::State_NoChange
                                    : QStyle::State_Off);
    if (!ItemEnabled(index)) option.state &= ~QStyle::State_Enabled;
    List()->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, painter, List());
  }
  TRect rest = rect;
  rest.Left = cell.Right;
  TCustomListBox::DrawItem(index, rest, state);
}

// The check-list box.
#include "CheckLst.h"

#include <QListWidget>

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

void TCheckListBox::DrawItem(int index, const TRect &rect, TOwnerDrawState state) {
  if (index >= 0 && index < int(FStates.size()) && FStates[size_t(index)] == cbChecked) state |= odChecked;
  TCustomListBox::DrawItem(index, rect, state);
}

// Actions, action links and action lists.
#include "vcl/ActnList.h"

#include <algorithm>

#include "vcl/Controls.h"

// ---- TBasicActionLink ----

TBasicActionLink::TBasicActionLink(QObject *) {}

TBasicActionLink::~TBasicActionLink() {
  if (FAction) FAction->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction *action) {
  if (action == FAction) return;
  if (FAction) FAction->UnRegisterChanges(this);
  if (action) action->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent *component) {
  if (!FAction) return false;
  QPointer<TBasicAction> action(FAction);
  action->SetActionComponent(component);
  struct Reset {
    QPointer<TBasicAction> &action;
    ~Reset() {
      if (action) action->SetActionComponent(nullptr);
    }
  } reset{action};
  return action->Execute();
}

bool TBasicActionLink::Update() {
  return FAction && FAction->Update();
}

void TBasicActionLink::Change() {
  if (OnChange) OnChange(FAction);
}

void TBasicActionLink::ActionDestroying() {
  if (FAction) FAction->UnRegisterChanges(this);
}

// ---- TBasicAction ----

TBasicAction::TBasicAction(TComponent *AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction() {
  Destroying();
  // A client's reaction may free its link (and so leave the list) or keep it; either way it is gone after.
  while (!FClients.empty()) {
    TBasicActionLink *link = FClients.back();
    link->ActionDestroying();
    if (!FClients.empty() && FClients.back() == link) UnRegisterChanges(link);
  }
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterChanges(TBasicActionLink *link) {
  if (!link || std::find(FClients.begin(), FClients.end(), link) != FClients.end()) return;
  link->FAction = this;
  FClients.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink *link) {
  const auto it = std::find(FClients.begin(), FClients.end(), link);
  if (it == FClients.end()) return;
  FClients.erase(it);
  link->FAction = nullptr;
}

void TBasicAction::Change() {
  if (OnChange) OnChange(this);
  // A client may drop its link while it reacts.
  const std::vector<TBasicActionLink *> clients = FClients;
  for (TBasicActionLink *link : clients) {
    if (std::find(FClients.begin(), FClients.end(), link) != FClients.end()) link->Change();
  }
}

// ---- TContainedAction ----

TContainedAction::TContainedAction(TComponent *AOwner) : TBasicAction(AOwner) {}

TContainedAction::~TContainedAction() {
  SetActionList(nullptr);
}

void TContainedAction::SetActionList(TCustomActionList *list) {
  if (list == FActionList) return;
  if (FActionList) {
    auto &actions = FActionList->FActions;
    actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
    TCustomActionList *old = FActionList;
    FActionList = nullptr;
    if (old->OnChange) old->OnChange(old);
  }
  if (list) {
    list->FActions.push_back(this);
    FActionList = list;
    if (list->OnChange) list->OnChange(list);
  }
}

int TContainedAction::Index() const {
  if (!FActionList) return -1;
  const auto &actions = FActionList->FActions;
  return int(std::find(actions.begin(), actions.end(), this) - actions.begin());
}

bool TContainedAction::Execute() {
  if (FActionList && FActionList->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

bool TContainedAction::Update() {
  if (FActionList && FActionList->UpdateAction(this)) return true;
  return TBasicAction::Update();
}

// ---- TCustomAction ----

TCustomAction::TCustomAction(TComponent *AOwner) : TContainedAction(AOwner) {}

template <class T>
void TCustomAction::ChangeProperty(T &field, const T &value,
                                   const std::function<void(TActionLink *, const T &)> &set) {
  if (field == value) return;
  const std::vector<TBasicActionLink *> clients = FClients;
  for (TBasicActionLink *link : clients) {
    if (auto *actionLink = dynamic_cast<TActionLink *>(link)) set(actionLink, value);
  }
  field = value;
  Change();
}

void TCustomAction::SetCaption(const QString &value) {
  ChangeProperty<QString>(FCaption, value, [](TActionLink *l, const QString &v) { l->SetCaption(v); });
}

void TCustomAction::SetEnabled(bool value) {
  ChangeProperty<bool>(FEnabled, value, [](TActionLink *l, const bool &v) { l->SetEnabled(v); });
}

void TCustomAction::SetVisible(bool value) {
  ChangeProperty<bool>(FVisible, value, [](TActionLink *l, const bool &v) { l->SetVisible(v); });
}

void TCustomAction::SetHint(const QString &value) {
  ChangeProperty<QString>(FHint, value, [](TActionLink *l, const QString &v) { l->SetHint(v); });
}

void TCustomAction::SetImageIndex(int value) {
  ChangeProperty<int>(FImageIndex, value, [](TActionLink *l, const int &v) { l->SetImageIndex(v); });
}

void TCustomAction::SetGroupIndex(int value) {
  ChangeProperty<int>(FGroupIndex, value, [](TActionLink *l, const int &v) { l->SetGroupIndex(v); });
}

void TCustomAction::SetShortCut(TShortCut value) {
  ChangeProperty<TShortCut>(FShortCut, value, [](TActionLink *l, const TShortCut &v) { l->SetShortCut(v); });
}

void TCustomAction::SetHelpContext(THelpContext value) {
  ChangeProperty<THelpContext>(FHelpContext, value,
                               [](TActionLink *l, const THelpContext &v) { l->SetHelpContext(v); });
}

void TCustomAction::SetHelpKeyword(const QString &value) {
  ChangeProperty<QString>(FHelpKeyword, value,
                          [](TActionLink *l, const QString &v) { l->SetHelpKeyword(v); });
}

void TCustomAction::SetHelpType(THelpType value) {
  ChangeProperty<THelpType>(FHelpType, value, [](TActionLink *l, const THelpType &v) { l->SetHelpType(v); });
}

void TCustomAction::SetAutoCheck(bool value) {
  if (value == FAutoCheck) return;
  FAutoCheck = value;
  Change();
}

void TCustomAction::SetChecked(bool value) {
  // A client that passes the check back (a linked check box) must not start the round again.
  if (FChecking || value == FChecked) return;
  FChecking = true;
  struct Reset {
    bool &flag;
    ~Reset() { flag = false; }
  } reset{FChecking};
  const std::vector<TBasicActionLink *> clients = FClients;
  for (TBasicActionLink *link : clients) {
    if (auto *actionLink = dynamic_cast<TActionLink *>(link)) actionLink->SetChecked(value);
  }
  FChecked = value;
  if (FGroupIndex > 0 && FChecked && ActionList()) {
    for (int i = 0; i < ActionList()->ActionCount(); ++i) {
      auto *other = dynamic_cast<TCustomAction *>(ActionList()->Actions(i));
      if (other && other != this && other->FGroupIndex == FGroupIndex) other->SetChecked(false);
    }
  }
  Change();
}

bool TCustomAction::Execute() {
  Update();
  if (FEnabled && FAutoCheck && (!FChecked || FGroupIndex == 0)) SetChecked(!FChecked);
  return FEnabled && TContainedAction::Execute();
}

// ---- TActionLink ----

TCustomAction *TActionLink::CustomAction() const {
  return dynamic_cast<TCustomAction *>(FAction);
}

bool TActionLink::IsCaptionLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsCheckedLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsEnabledLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsGroupIndexLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsHelpContextLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsHelpLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsHintLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsImageIndexLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsShortCutLinked() const {
  return CustomAction() != nullptr;
}
bool TActionLink::IsVisibleLinked() const {
  return CustomAction() != nullptr;
}

// ---- TCustomActionList ----

TCustomActionList::TCustomActionList(TComponent *AOwner) : TComponent(AOwner) {}

TCustomActionList::~TCustomActionList() {
  Destroying();
  OnChange = nullptr;
  while (!FActions.empty()) delete FActions.back();  // each leaves the list as it goes
}

TCustomImageList *TCustomActionList::Images() const {
  return FImages;
}

void TCustomActionList::SetImages(TCustomImageList *images) {
  if (images == FImages) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = images;
  if (images) images->FreeNotification(this);
  if (OnChange) OnChange(this);
}

bool TCustomActionList::ExecuteAction(TBasicAction *action) {
  bool handled = false;
  if (OnExecute) OnExecute(action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction *action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(action, handled);
  return handled;
}

void TCustomActionList::Notification(TComponent *component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FImages) FImages = nullptr;
}

// Actions: one command (caption, hint, image, enabled, checked and visible state, and what it does) that
// buttons, menu items and other clients share through action links. Changing the action changes every
// linked client; clicking a client executes the action. Action lists own their actions and may handle
// the execute and update of all of them.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "rtl/Classes.h"

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject *Sender)>;
// A key with its shift keys: the virtual key in the low byte, scShift/scCtrl/scAlt above; 0 = none.
using TShortCut = std::uint16_t;
constexpr TShortCut scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
// How a client names its help topic: by keyword or by context number.
enum THelpType { htKeyword, htContext };
using THelpContext = int;
class TBasicAction;
class TContainedAction;
class TCustomActionList;
class TCustomImageList;
class TActionLink;

// A client's connection to an action. The action calls the link's setters before it stores a changed
// property (a client property is linked while it still holds the action's value), and Change after it.
class TBasicActionLink {
 public:
  explicit TBasicActionLink(QObject *client);
  virtual ~TBasicActionLink();
  TBasicActionLink(const TBasicActionLink &) = delete;
  TBasicActionLink &operator=(const TBasicActionLink &) = delete;

  TBasicAction *Action() const { return FAction; }
  // Leaves the former action's client list and joins the new one's.
  virtual void SetAction(TBasicAction *action);
  // Runs the action with the client as the component that started it; true when a handler ran.
  virtual bool Execute(TComponent *component = nullptr);
  // Asks the action to update its state (OnUpdate); true when a handler ran.
  virtual bool Update();
  // Called when the action changed; runs OnChange with the action.
  virtual void Change();
  std::function<void(TBasicAction *Sender)> OnChange;

 protected:
  friend class TBasicAction;
  // The action is being destroyed: the client lets go of it (the base just forgets it).
  virtual void ActionDestroying();
  virtual void AssignClient(QObject *) {}
  TBasicAction *FAction = nullptr;
};

using TActionEvent = std::function<void(TBasicAction *Action, bool &Handled)>;

class TBasicAction : public TComponent {
  Q_OBJECT
 public:
  explicit TBasicAction(TComponent *AOwner);
  // Every client lets go of the action first (a control's Action becomes none).
  ~TBasicAction() override;

  // OnExecute with the action as Sender; true when it is assigned.
  virtual bool Execute();
  // OnUpdate with the action as Sender; true when it is assigned.
  virtual bool Update();
  // The component that started the running Execute (the clicked client), else none.
  TComponent *ActionComponent() const { return FActionComponent.data(); }
  void SetActionComponent(TComponent *component) { FActionComponent = component; }
  int ClientCount() const { return int(FClients.size()); }
  TBasicActionLink *Clients(int index) const { return FClients[size_t(index)]; }
  void RegisterChanges(TBasicActionLink *link);
  void UnRegisterChanges(TBasicActionLink *link);

  TNotifyEvent OnExecute, OnUpdate, OnChange;

 protected:
  // Tells OnChange and every linked client.
  virtual void Change();
  std::vector<TBasicActionLink *> FClients;

 private:
  QPointer<TComponent> FActionComponent;
};

// An action that may belong to an action list (which then sees its execute and update first).
class TContainedAction : public TBasicAction {
  Q_OBJECT
 public:
  explicit TContainedAction(TComponent *AOwner);
  ~TContainedAction() override;
  TCustomActionList *ActionList() const { return FActionList; }
  void SetActionList(TCustomActionList *list);
  // The position in the action list (-1 without one).
  int Index() const;
  QString Category() const { return FCategory; }
  void SetCategory(const QString &category) { FCategory = category; }
  // The list's OnExecute (when it handles the action), else the action's own.
  bool Execute() override;
  // The list's OnUpdate (when it handles the action), else the action's own.
  bool Update() override;

 private:
  friend class TCustomActionList;
  TCustomActionList *FActionList = nullptr;
  QString FCategory;
};

// An action with the state its clients show.
class TCustomAction : public TContainedAction {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
  Q_PROPERTY(bool AutoCheck READ AutoCheck WRITE SetAutoCheck)
  Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCutOrdinal)
 public:
  explicit TCustomAction(TComponent *AOwner);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString &value);
  // Checking an action of a group (GroupIndex above 0) unchecks the other actions of the group in its list.
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  QString Hint() const { return FHint; }
  void SetHint(const QString &value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value);
  // Executing toggles Checked first (an action of a group is only checked, never unchecked, this way).
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut value);
  THelpContext HelpContext() const { return FHelpContext; }
  void SetHelpContext(THelpContext value);
  QString HelpKeyword() const { return FHelpKeyword; }
  void SetHelpKeyword(const QString &value);
  THelpType HelpType() const { return FHelpType; }
  void SetHelpType(THelpType value);
  void SetShortCutOrdinal(int value) { SetShortCut(TShortCut(value)); }

  // Updates the state, then runs only when enabled (after AutoCheck); true when a handler ran.
  bool Execute() override;

 private:
  // Passes a changed value to every client link (before it is stored), stores it, tells the clients.
  template <class T>
  void ChangeProperty(T &field, const T &value, const std::function<void(TActionLink *, const T &)> &set);
  QString FCaption, FHint;
  bool FChecked = false, FEnabled = true, FVisible = true, FAutoCheck = false, FChecking = false;
  int FImageIndex = -1, FGroupIndex = 0;
  TShortCut FShortCut = scNone;
  THelpContext FHelpContext = 0;
  QString FHelpKeyword;
  THelpType FHelpType = htContext;
};

class TAction : public TCustomAction {
  Q_OBJECT
 public:
  using TCustomAction::TCustomAction;
};

// The link of a client that shows a custom action's state: each setter is called with the new value
// before the action stores it and passes it to the client when that property is linked. The base has no
// client properties; the links of controls and menu items fill them in.
class TActionLink : public TBasicActionLink {
 public:
  using TBasicActionLink::TBasicActionLink;
  // A property is linked when the action is a custom action (the client links decide further).
  virtual bool IsCaptionLinked() const;
  virtual bool IsCheckedLinked() const;
  virtual bool IsEnabledLinked() const;
  virtual bool IsGroupIndexLinked() const;
  virtual bool IsHelpContextLinked() const;
  // Keyword and type of the help.
  virtual bool IsHelpLinked() const;
  virtual bool IsHintLinked() const;
  virtual bool IsImageIndexLinked() const;
  virtual bool IsShortCutLinked() const;
  virtual bool IsVisibleLinked() const;
  virtual void SetCaption(const QString &) {}
  virtual void SetChecked(bool) {}
  virtual void SetEnabled(bool) {}
  virtual void SetGroupIndex(int) {}
  virtual void SetHelpContext(THelpContext) {}
  virtual void SetHelpKeyword(const QString &) {}
  virtual void SetHelpType(THelpType) {}
  virtual void SetHint(const QString &) {}
  virtual void SetImageIndex(int) {}
  virtual void SetShortCut(TShortCut) {}
  virtual void SetVisible(bool) {}

 protected:
  TCustomAction *CustomAction() const;
};

// The link of a client with a caption, enabled, hint and visible state (a control, a menu item): each
// follows the action while the client still shows the action's former value. The client lets go of the
// action when the action is destroyed.
template <class Client>
class TClientActionLink : public TActionLink {
 public:
  explicit TClientActionLink(Client *client) : TActionLink(client), FClient(client) {}
  bool IsCaptionLinked() const override {
    return TActionLink::IsCaptionLinked() && FClient->Caption() == CustomAction()->Caption();
  }
  bool IsEnabledLinked() const override {
    return TActionLink::IsEnabledLinked() && FClient->Enabled() == CustomAction()->Enabled();
  }
  bool IsHintLinked() const override {
    return TActionLink::IsHintLinked() && FClient->Hint() == CustomAction()->Hint();
  }
  bool IsVisibleLinked() const override {
    return TActionLink::IsVisibleLinked() && FClient->Visible() == CustomAction()->Visible();
  }
  void SetCaption(const QString &value) override {
    if (IsCaptionLinked()) FClient->SetCaption(value);
  }
  void SetEnabled(bool value) override {
    if (IsEnabledLinked()) FClient->SetEnabled(value);
  }
  void SetHint(const QString &value) override {
    if (IsHintLinked()) FClient->SetHint(value);
  }
  void SetVisible(bool value) override {
    if (IsVisibleLinked()) FClient->SetVisible(value);
  }

 protected:
  void ActionDestroying() override { FClient->SetAction(nullptr); }  // frees this link
  Client *FClient;
};

// A client's Action setter: links the action (a new link from `make` when there is none), takes its
// state (`change` with CheckDefaults while the action is loading) and hears of its changes and of its
// end; none frees the link.
template <class Link>
void AssignClientAction(TComponent *client, std::unique_ptr<Link> &link, TBasicAction *action,
                        const std::function<std::unique_ptr<Link>()> &make,
                        const std::function<void(TBasicAction *, bool)> &change) {
  TBasicAction *old = link ? link->Action() : nullptr;
  if (old && old != action) old->RemoveFreeNotification(client);
  if (!action) {
    link.reset();
    return;
  }
  if (!link) link = make();
  link->SetAction(action);
  Link *current = link.get();
  link->OnChange = [current, change](TBasicAction *sender) {
    if (sender && sender == current->Action()) change(sender, false);
  };
  change(action, action->HasState(csLoading));
  action->FreeNotification(client);
}

// A list of actions. It owns them: freeing the list frees its actions.
class TCustomActionList : public TComponent {
  Q_OBJECT
 public:
  explicit TCustomActionList(TComponent *AOwner);
  ~TCustomActionList() override;
  int ActionCount() const { return int(FActions.size()); }
  TContainedAction *Actions(int index) const { return FActions[size_t(index)]; }
  TCustomImageList *Images() const;
  void SetImages(TCustomImageList *images);
  // OnExecute for an action of the list; true when the handler set Handled.
  virtual bool ExecuteAction(TBasicAction *action);
  // OnUpdate for an action of the list; true when the handler set Handled.
  virtual bool UpdateAction(TBasicAction *action);
  TActionEvent OnExecute, OnUpdate;
  TNotifyEvent OnChange;

 protected:
  void Notification(TComponent *component, TOperation operation) override;

 private:
  friend class TContainedAction;
  std::vector<TContainedAction *> FActions;
  TCustomImageList *FImages = nullptr;
};

class TActionList : public TCustomActionList {
  Q_OBJECT
 public:
  using TCustomActionList::TCustomActionList;
};

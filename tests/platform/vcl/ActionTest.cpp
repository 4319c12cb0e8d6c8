// Tests of actions and their links: clients (controls, check boxes, menu items) show the action's state
// (help topic included) and follow its changes, a click executes it, the list sees execute and update
// first, freeing either side leaves no dangling link, and idle time updates the actions of visible
// clients of shown forms. Also the application's help requests.
#include "VclTestSupport.h"
#include "vcl/ActnList.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

using ActionTest = VclTest;

TEST_F(ActionTest, ClientsTakeTheActionsStateAndFollowEveryChange) {
  TTestForm form;
  TActionList list(&form);
  auto *action = new TAction(&form);
  action->SetActionList(&list);
  action->SetCaption(QStringLiteral("Speichern"));
  action->SetHint(QStringLiteral("Speichert die Einstellungen"));
  action->SetImageIndex(3);
  action->SetChecked(true);

  auto *button = new TButton(&form);
  button->SetParent(&form);
  button->SetCaption(QStringLiteral("vorher"));
  auto *check = new TCheckBox(&form);
  check->SetParent(&form);
  TPopupMenu menu(nullptr);
  auto *item = new TMenuItem(&menu);
  menu.Items()->Add(item);
  int checkClicks = 0;
  check->OnClick = [&](TObject *) { ++checkClicks; };

  button->SetAction(action);
  check->SetAction(action);
  item->SetAction(action);
  EXPECT_EQ(button->Action(), action);
  EXPECT_EQ(action->ClientCount(), 3);
  EXPECT_EQ(button->Caption(), QStringLiteral("Speichern"));
  EXPECT_EQ(button->Hint(), QStringLiteral("Speichert die Einstellungen"));
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(checkClicks, 0);  // a check that comes from the action does not click
  EXPECT_EQ(item->Caption(), QStringLiteral("Speichern"));
  EXPECT_EQ(item->ImageIndex(), 3);
  EXPECT_TRUE(item->Checked());

  struct Case {
    const char *name;
    std::function<void()> change;
    std::function<bool()> clientsFollow;
  };
  const std::vector<Case> cases = {
      {"caption", [&] { action->SetCaption(QStringLiteral("Sichern")); },
       [&] {
         return button->Caption() == QStringLiteral("Sichern") &&
                check->Caption() == QStringLiteral("Sichern") && item->Caption() == QStringLiteral("Sichern");
       }},
      {"hint", [&] { action->SetHint(QStringLiteral("Sichert")); },
       [&] {
         return button->Hint() == QStringLiteral("Sichert") && item->Hint() == QStringLiteral("Sichert");
       }},
      {"enabled", [&] { action->SetEnabled(false); },
       [&] { return !button->Enabled() && !check->Enabled() && !item->Enabled(); }},
      {"visible", [&] { action->SetVisible(false); },
       [&] { return !button->Visible() && !check->Visible() && !item->Visible(); }},
      {"checked", [&] { action->SetChecked(false); }, [&] { return !check->Checked() && !item->Checked(); }},
      {"image index", [&] { action->SetImageIndex(7); }, [&] { return item->ImageIndex() == 7; }},
      {"help context", [&] { action->SetHelpContext(42); }, [&] { return button->HelpContext() == 42; }},
      {"help keyword and type",
       [&] {
         action->SetHelpKeyword(QStringLiteral("einstellungen"));
         action->SetHelpType(htKeyword);
       },
       [&] {
         return button->HelpKeyword() == QStringLiteral("einstellungen") && button->HelpType() == htKeyword &&
                check->HelpType() == htKeyword;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_TRUE(c.clientsFollow());
  }
  EXPECT_EQ(checkClicks, 0);
}

TEST_F(ActionTest, AClickExecutesTheActionUnlessAnOwnHandlerOrTheListTakesIt) {
  TTestForm form;
  TActionList list(&form);
  auto *action = new TAction(&form);
  action->SetActionList(&list);
  std::vector<TComponent *> executedBy;
  action->OnExecute = [&](TObject *sender) {
    EXPECT_EQ(sender, action);
    executedBy.push_back(action->ActionComponent());
  };
  auto *button = new TButton(&form);
  button->SetParent(&form);
  int ownClicks = 0;
  button->OnClick = [&](TObject *) { ++ownClicks; };
  button->SetAction(action);  // the action's execute replaces the click handler
  TPopupMenu menu(nullptr);
  auto *item = new TMenuItem(&menu);
  menu.Items()->Add(item);
  item->SetAction(action);

  button->Click();
  item->Click();
  ASSERT_EQ(executedBy.size(), 2u);
  EXPECT_EQ(executedBy[0], button);
  EXPECT_EQ(executedBy[1], item);
  EXPECT_EQ(action->ActionComponent(), nullptr);
  EXPECT_EQ(ownClicks, 0);

  // A disabled action does not run.
  action->SetEnabled(false);
  EXPECT_FALSE(action->Execute());
  action->SetEnabled(true);

  // The list's OnExecute sees the action first; Handled keeps the action's own handler from running.
  std::vector<TBasicAction *> listSaw;
  list.OnExecute = [&](TBasicAction *a, bool &handled) {
    listSaw.push_back(a);
    handled = true;
  };
  executedBy.clear();
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(listSaw, std::vector<TBasicAction *>{action});
  EXPECT_TRUE(executedBy.empty());
  list.OnExecute = nullptr;

  // An own click handler assigned after the action runs instead of it.
  button->OnClick = [&](TObject *) { ++ownClicks; };
  button->Click();
  EXPECT_EQ(ownClicks, 1);
  EXPECT_TRUE(executedBy.empty());
}

TEST_F(ActionTest, AutoCheckTogglesAndAGroupKeepsOneActionChecked) {
  TTestForm form;
  TActionList list(&form);
  TPopupMenu menu(nullptr);
  std::vector<TAction *> actions;
  std::vector<TMenuItem *> items;
  for (int i = 0; i < 3; ++i) {
    auto *action = new TAction(&form);
    action->SetActionList(&list);
    action->SetAutoCheck(true);
    action->SetGroupIndex(i < 2 ? 1 : 0);  // two grouped actions and one alone
    action->OnExecute = [](TObject *) {};
    auto *item = new TMenuItem(&menu);
    menu.Items()->Add(item);
    item->SetAction(action);
    actions.push_back(action);
    items.push_back(item);
  }
  items[0]->Click();
  EXPECT_TRUE(actions[0]->Checked());
  EXPECT_TRUE(items[0]->Checked());
  items[1]->Click();
  EXPECT_FALSE(actions[0]->Checked());
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_TRUE(items[1]->Checked());
  // A checked action of a group stays checked when executed again; one without a group toggles.
  items[1]->Click();
  EXPECT_TRUE(items[1]->Checked());
  items[2]->Click();
  items[2]->Click();
  EXPECT_FALSE(items[2]->Checked());
}

TEST_F(ActionTest, FreeingEitherSideLeavesNoLinkBehind) {
  TTestForm form;
  TPopupMenu menu(nullptr);
  auto *item = new TMenuItem(&menu);
  menu.Items()->Add(item);
  auto *button = new TButton(&form);
  button->SetParent(&form);

  // The action goes first: its clients are left without one.
  auto *action = new TAction(&form);
  action->SetCaption(QStringLiteral("Weg"));
  button->SetAction(action);
  item->SetAction(action);
  delete action;
  EXPECT_EQ(button->Action(), nullptr);
  EXPECT_EQ(button->ActionLink(), nullptr);
  EXPECT_EQ(item->Action(), nullptr);
  int clicks = 0;
  button->OnClick = [&](TObject *) { ++clicks; };
  button->Click();
  item->Click();
  EXPECT_EQ(clicks, 1);

  // The client goes first: the action forgets its link.
  TAction kept(nullptr);
  auto *client = new TButton(&form);
  client->SetParent(&form);
  client->SetAction(&kept);
  EXPECT_EQ(kept.ClientCount(), 1);
  delete client;
  EXPECT_EQ(kept.ClientCount(), 0);
  kept.SetCaption(QStringLiteral("noch da"));  // tells nobody

  // The list owns its actions: freeing it frees them, and their clients let go.
  auto *list = new TActionList(&form);
  auto *listed = new TAction(nullptr);
  listed->SetActionList(list);
  button->SetAction(listed);
  EXPECT_EQ(list->ActionCount(), 1);
  EXPECT_EQ(listed->Index(), 0);
  delete list;
  EXPECT_EQ(button->Action(), nullptr);
}

TEST_F(ActionTest, IdleTimeUpdatesTheActionsOfVisibleClientsOfShownForms) {
  TTestForm shown;
  TTestForm hiddenForm;
  TActionList list(&shown);
  std::map<QString, int> updates;
  auto makeAction = [&](const QString &name) {
    auto *action = new TAction(&shown);
    action->SetActionList(&list);
    action->OnUpdate = [&updates, name](TObject *) { ++updates[name]; };
    return action;
  };
  auto *onShown = makeAction(QStringLiteral("shown"));
  auto *onHiddenControl = makeAction(QStringLiteral("hidden control"));
  auto *onHiddenForm = makeAction(QStringLiteral("hidden form"));
  auto *nested = makeAction(QStringLiteral("nested"));

  auto *visible = new TButton(&shown);
  visible->SetParent(&shown);
  visible->SetAction(onShown);
  auto *invisible = new TButton(&shown);
  invisible->SetParent(&shown);
  invisible->SetAction(onHiddenControl);
  invisible->SetVisible(false);
  auto *panel = new TWinControl(&shown);
  panel->SetParent(&shown);
  panel->SetBounds(0, 40, 200, 100);
  auto *inner = new TButton(&shown);
  inner->SetParent(panel);
  inner->SetAction(nested);
  auto *elsewhere = new TButton(&hiddenForm);
  elsewhere->SetParent(&hiddenForm);
  elsewhere->SetAction(onHiddenForm);
  shown.Show();
  ASSERT_TRUE(WaitFor([&] { return shown.Handle()->isVisible(); }));

  // A handler that is not done keeps the actions from updating.
  Application->OnIdle = [](TObject *, bool &done) { done = false; };
  Application->Idle();
  EXPECT_TRUE(updates.empty());
  Application->OnIdle = nullptr;

  EXPECT_TRUE(Application->Idle());
  EXPECT_EQ(updates[QStringLiteral("shown")], 1);
  EXPECT_EQ(updates[QStringLiteral("nested")], 1);
  EXPECT_EQ(updates[QStringLiteral("hidden control")], 0);
  EXPECT_EQ(updates[QStringLiteral("hidden form")], 0);

  // An update changes the client through the link; the list's OnUpdate may take it instead.
  onShown->OnUpdate = [&](TObject *) { onShown->SetEnabled(false); };
  Application->Idle();
  EXPECT_FALSE(visible->Enabled());
  list.OnUpdate = [&](TBasicAction *a, bool &handled) { handled = a == nested; };
  Application->Idle();
  EXPECT_EQ(updates[QStringLiteral("nested")], 2);
  list.OnUpdate = nullptr;
}

TEST_F(ActionTest, APopupMenuUpdatesTheActionsOfItsItemsBeforeItShows) {
  TAction action(nullptr);
  bool allowed = false;
  action.OnUpdate = [&](TObject *) { action.SetEnabled(allowed); };
  TPopupMenu menu(nullptr);
  auto *sub = new TMenuItem(&menu);
  sub->SetCaption(QStringLiteral("Mehr"));
  menu.Items()->Add(sub);
  auto *item = new TMenuItem(&menu);
  sub->Add(item);
  item->SetAction(&action);
  for (bool value : {true, false}) {
    allowed = value;
    menu.Popup(10, 10);
    EXPECT_EQ(item->Enabled(), value);
    ASSERT_NE(menu.Menu(), nullptr);
    QMenu *subMenu = menu.Menu()->actions().front()->menu();
    ASSERT_NE(subMenu, nullptr);
    EXPECT_EQ(subMenu->actions().front()->isEnabled(), value);
    menu.CloseMenu();
  }
}

TEST_F(ActionTest, HelpRequestsGoToTheApplicationsOnHelp) {
  EXPECT_FALSE(Application->HelpContext(7));  // no handler
  std::vector<std::pair<WORD, std::intptr_t>> requests;
  Application->OnHelp = [&](WORD command, std::intptr_t data, bool &callHelp) {
    EXPECT_TRUE(callHelp);
    requests.emplace_back(command, data);
    return data != 0;
  };
  EXPECT_TRUE(Application->HelpContext(1200));
  EXPECT_FALSE(Application->HelpCommand(HELP_CONTEXT, 0));
  EXPECT_EQ(requests, (std::vector<std::pair<WORD, std::intptr_t>>{{HELP_CONTEXT, 1200}, {HELP_CONTEXT, 0}}));
  Application->OnHelp = nullptr;
}

}  // namespace

// The window thread waiting for a server that is held still (it reads and never answers): the windows stay
// painted and the busy window says that the server does not answer, no timer runs inside the wait, and
// the heartbeat runs no statement inside another wait or while a message box waits for its answer.
#include <QWidget>
#include <algorithm>
#include "KTTools/KTToolsProgram.h"

#include "DataModuleFixture.h"
#include "Forms/TopInfoForm.h"
#include "InputSupport.h"
#include "ServerFixture.h"
#include "ToolsGui/KTToolsScoped.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"

namespace dmtest {
namespace {

// How long a request waits for the held server before it gives up: longer than the busy window's delay.
constexpr int kHeldMs = 2500;

class ServerWaitTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    proxy = std::make_unique<testsupport::TCountingProxy>(server->TcpPort());
    ASSERT_FALSE(HasFatalFailure());
    dm->TcpServerName = QStringLiteral("TEST@127.0.0.1:%1").arg(proxy->Port());
    ASSERT_TRUE(dm->ConnectByTcpName());
    dm->BaseSession->SetTimeout(kHeldMs);
    ASSERT_TRUE(KTTools::TScopedForm<TForm_TopInfo>::CreateForm(Form_TopInfo, false));
    // The busy window shows here, as it does in a run that is not quiet.
    KTTools::SilentMode = false;
    // The wait of the window thread, as the program binds it; the turns of the wait are counted.
    SetReplyWaitHandler([this](int64_t waited) {
      turns = waited >= 0 ? turns + 1 : 0;
      mostTurns = std::max(mostTurns, turns);
      KeepWindowsWhileServerWaits(waited);
    });
  }
  void TearDown() override {
    SetReplyWaitHandler(nullptr);
    if (proxy) proxy->Hold(false);
    busyWindow.Reset();
    KTTools::SilentMode = wasSilent;
    DataModuleTest::TearDown();
    proxy.reset();
  }

  std::unique_ptr<testsupport::TCountingProxy> proxy;
  KTTools::TScopedPointerRef<TForm_TopInfo> busyWindow{&Form_TopInfo};
  int turns = 0;  // of the current wait
  int mostTurns = 0;
  const bool wasSilent = KTTools::SilentMode;
};

// An idle wizard whose heartbeat finds the server held still: its window, uncovered while the heartbeat
// waits, is painted in the wait's first turn; the busy window tells of the silent server after its delay
// and goes with the wait; no timer ticks inside the wait. The heartbeat's first failure stays silent.
TEST_F(ServerWaitTest, AnIdleWizardStaysPaintedWhileTheHeartbeatWaits) {
  QWidget wizard;
  wizard.resize(300, 200);
  wizard.show();
  ASSERT_TRUE(WaitFor([&] { return wizard.isVisible(); }));
  QCoreApplication::processEvents();

  int paintedInTurn = 0;  // 0: not painted inside the wait
  bool busyShownBeforeWizardPainted = false;
  QStringList busyTextsShown;
  int ticksInWait = 0;
  TEventSpy spy([&](QObject *target, QEvent *event) {
    if (!IsWaitingForReply()) return;
    if (event->type() == QEvent::Paint && target == &wizard && paintedInTurn == 0) {
      paintedInTurn = turns;
      busyShownBeforeWizardPainted = Form_TopInfo->Visible();
    }
    const auto *widget = qobject_cast<QWidget *>(target);
    if (event->type() == QEvent::Paint && Form_TopInfo->Visible() && widget &&
        widget->window() == Form_TopInfo->Handle()->window())
      busyTextsShown << Form_TopInfo->Panel->Caption();
  });
  TTimer other(nullptr);
  other.SetInterval(1);
  other.SetOnTimer([&](TObject *) {
    if (IsWaitingForReply()) ++ticksInWait;
  });

  dm->HeartBeatQuery->SetTag(0);
  proxy->Hold(true);
  wizard.update();  // uncovered: it needs painting while the heartbeat waits
  dm->HeartBeatTimerTimer();
  other.SetEnabled(false);

  EXPECT_EQ(paintedInTurn, 1) << "the uncovered window was not painted in the wait's first turn";
  EXPECT_FALSE(busyShownBeforeWizardPainted);
  ASSERT_FALSE(busyTextsShown.isEmpty()) << "the busy window did not show while the server was silent";
  EXPECT_TRUE(busyTextsShown.front().contains(
      QStringLiteral("Der Server antwortet nicht, warte auf seine Antwort...")))
      << busyTextsShown.front().toStdString();
  EXPECT_FALSE(Form_TopInfo->Visible()) << "the busy window stays after the wait";
  EXPECT_EQ(ticksInWait, 0);
  EXPECT_GT(mostTurns, 1);
  // The heartbeat's rule: the first failure is silent and marked.
  EXPECT_EQ(dm->HeartBeatQuery->Tag(), 1);
  EXPECT_TRUE(box.Requests().empty());
}

// The heartbeat stays out of a wait for the server that is under way on its thread and out of an open
// message box (whose keys it would hold up for as long as the server is silent): the tick runs no
// statement, and the box takes Return at once.
TEST_F(ServerWaitTest, TheHeartbeatRunsNoStatementInsideAWaitOrABox) {
  dm->HeartBeatQuery->SetTag(0);
  proxy->Hold(true);

  // A tick inside the wait of another request (the wait's handler is where a tick would come).
  bool ticked = false;
  SetReplyWaitHandler([&](int64_t waited) {
    if (waited >= 0 && !ticked) {
      ticked = true;
      dm->HeartBeatTimerTimer();
    }
    KeepWindowsWhileServerWaits(waited);
  });
  EXPECT_THROW(QuerySys(QStringLiteral("SELECT 1 AS one"), QStringLiteral("one")), Exception);
  EXPECT_TRUE(ticked);
  EXPECT_EQ(dm->HeartBeatQuery->Tag(), 0) << "the heartbeat ran a statement inside another wait";

  // Ticks inside a message box: the heartbeat's own timer, due at once and every millisecond.
  int ticksInBox = 0;
  dm->HeartBeatTimer->SetInterval(1);
  dm->HeartBeatTimer->SetOnTimer([&](TObject *) {
    if (OpenMessageBoxes() > 0) ++ticksInBox;
    dm->HeartBeatTimerTimer();
  });
  dm->HeartBeatTimer->SetEnabled(true);
  TDialogScript::Clear();
  TDialogScript::QueueKey(Qt::Key_Return);
  EXPECT_EQ(ShowVclMessageBox(QStringLiteral("T"), QStringLiteral("Fehler"), 0x10), MessageTools::IDOK);
  dm->HeartBeatTimer->SetEnabled(false);
  TDialogScript::Clear();
  EXPECT_GT(ticksInBox, 0);
  EXPECT_EQ(dm->HeartBeatQuery->Tag(), 0) << "the heartbeat ran a statement inside the box";
}

}  // namespace
}  // namespace dmtest

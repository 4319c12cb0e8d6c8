// A lost connection: the heartbeat noticing a stopped server, the question in a local session, the box
// and the countdown in a remote one, and exceptions that are no connection loss.
#include "DataModuleFixture.h"
#include "Forms/MessagingForm.h"
#include "rtl/IniFiles.h"

namespace dmtest {
namespace {

class ConnectionLossTest : public DataModuleTest {
 protected:
  void ConnectAndLoad() {
    ASSERT_TRUE(ConnectTcp());
    ASSERT_TRUE(dm->LoadOtherSettings());
    ASSERT_NE(OtherSettingsIni, nullptr);
  }
  // Stops the server and waits until the transport has noticed.
  void KillServer() {
    server->Stop();
    ASSERT_TRUE(WaitFor([&] { return dm->IsConnectionLost(); }));
  }
};

TEST_F(ConnectionLossTest, HeartbeatReportsTheSecondFailureInARow) {
  ConnectAndLoad();
  dm->HeartBeatTimerTimer();  // success
  EXPECT_EQ(dm->HeartBeatQuery->Tag(), 0);
  KillServer();
  EXPECT_TRUE(dm->HeartBeatTimer->Enabled());  // the transport's event alone changes nothing else
  EXPECT_TRUE(box.Requests().empty());
  dm->HeartBeatTimerTimer();  // first failure: silent
  EXPECT_TRUE(box.Requests().empty());
  EXPECT_EQ(dm->HeartBeatQuery->Tag(), 1);
  box.QueueAnswer(MessageTools::IDNO);
  dm->HeartBeatTimerTimer();  // second failure in a row: the connection counts as lost
  ASSERT_EQ(box.Requests().size(), 1u);
  EXPECT_EQ(box.Requests()[0].Flags & 0xFF, 20u);
  EXPECT_TRUE(box.Requests()[0].Text.contains(
      QStringLiteral("Die Verbindung zum Datenbankserver wurde unterbrochen.")));
  EXPECT_TRUE(box.Requests()[0].Text.endsWith(QStringLiteral("?")));
  // "No": the program goes on without a connection.
  EXPECT_TRUE(exits.empty());
  EXPECT_FALSE(dm->HeartBeatTimer->Enabled());
  EXPECT_FALSE(dm->IsConnected());
  EXPECT_EQ(OtherSettingsIni, nullptr);
  EXPECT_FALSE(dm->TerminateTimer->Enabled());
}

// The transport tells of every connection it loses, late and on its own thread: that of a try to connect
// which failed before the session came (a login the server cut off) leaves the session as it is; only the
// session's own loss counts.
TEST_F(ConnectionLossTest, OnlyTheSessionsOwnConnectionCounts) {
  ConnectAndLoad();
  const uint32_t session = dm->BaseSession->SessionId();
  ASSERT_NE(session, 0u);
  TnxBaseTransport *transport = dm->WinsockTransportUQ.get();
  ASSERT_TRUE(transport->OnConnectionLost);
  const struct {
    const char *name;
    uint32_t lost;
    bool counts;
  } cases[] = {
      {"a routing connection that never logged in", 0, false},
      {"an earlier try's session", session + 1, false},
      {"the session's own", session, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    transport->OnConnectionLost(transport, c.lost);
    QCoreApplication::processEvents();
    EXPECT_EQ(dm->IsConnectionLost(), c.counts);
    EXPECT_EQ(dm->IsConnected(), !c.counts);
    EXPECT_EQ(OtherSettingsIni == nullptr, c.counts);
  }
}

TEST_F(ConnectionLossTest, AnswersAndSessionsDecideTheEnd) {
  struct Case {
    const char *name;
    bool remote;
    int answer;
    std::vector<int> exits;
    uint32_t flags;
    bool countdown;
  };
  const Case cases[] = {
      {"local, yes", false, MessageTools::IDYES, {-1}, 20, false},
      {"remote", true, MessageTools::IDOK, {-1}, 16, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    exits.clear();
    dm->IsRemoteSessionTest = [&] { return c.remote; };
    ASSERT_TRUE(ConnectTcp());
    box.QueueAnswer(c.answer);
    const size_t before = box.Requests().size();
    // Any exception whose text holds 11276, here inside a longer number.
    Exception e(QStringLiteral("Fehler 112760 beim Lesen"));
    dm->ApplicationEventException(nullptr, e);
    ASSERT_EQ(box.Requests().size(), before + 1);
    EXPECT_EQ(box.Requests().back().Flags & 0xFF, c.flags);
    EXPECT_EQ(exits, c.exits);
    EXPECT_EQ(dm->TerminateTimer->Enabled(), c.countdown);
    EXPECT_FALSE(dm->IsConnected());
    dm->TerminateTimer->SetEnabled(false);
    dm->Logout();
  }
}

TEST_F(ConnectionLossTest, OtherExceptionsGoToTheSavedHandler) {
  dm.reset();
  QStringList seen;
  ASSERT_NE(Application, nullptr);
  Application->OnException = [&](TObject *, Exception &e) { seen << e.Message(); };
  CreateModule();
  Exception plain(QStringLiteral("Fehler 42"));
  Application->OnException(nullptr, plain);
  EXPECT_EQ(seen, QStringList{QStringLiteral("Fehler 42")});
  EXPECT_TRUE(box.Requests().empty());
  dm.reset();  // puts the saved handler back
  Exception lost(QStringLiteral("Fehler 11276"));
  Application->OnException(nullptr, lost);
  EXPECT_EQ(seen.size(), 2);
  Application->OnException = nullptr;
}

TEST_F(ConnectionLossTest, LogoutClosesEvenWhenSavingFails) {
  ConnectAndLoad();
  KillServer();
  dm->Logout();  // the settings cannot be saved any more; the session is closed all the same
  EXPECT_FALSE(dm->IsConnected());
  EXPECT_EQ(dm->BaseSession->State(), nxsInactive);
  EXPECT_EQ(dm->WinsockTransportUQ->State(), nxsInactive);
  dm.reset();  // and destruction after that throws nothing
}

TEST(TerminateCountdown, EndsOnTheSixtyFirstTick) {
  std::vector<int> exits;
  SetProcessExitHandler([&](int code) { exits.push_back(code); });
  TnxBaseDM module;
  const int start = TnxBaseDM::TerminateCountdown();
  ASSERT_EQ(start, 60);
  for (int i = 0; i < 60; ++i) module.TerminateTimerTimer();
  EXPECT_TRUE(exits.empty());
  module.TerminateTimerTimer();
  EXPECT_EQ(exits, std::vector<int>{-1});
  SetProcessExitHandler(nullptr);
}

}  // namespace
}  // namespace dmtest

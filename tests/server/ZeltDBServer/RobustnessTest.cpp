// The server survives any byte sequence: it answers an error or drops that connection, and every other
// session goes on.
#include <QRandomGenerator>
#include <QThread>

#include "TestClient.h"

namespace {

QByteArray Header(uint32_t length, uint32_t id, uint32_t session, uint16_t kind) {
  QByteArray h =
      nx::EncodeFrame(nx::TFrameHeader{0, id, session, 1, 0, nx::TMessageKind::Request}, QByteArray());
  for (int i = 0; i < 4; ++i) h[i] = static_cast<char>((length >> (8 * i)) & 0xff);
  h[20] = static_cast<char>(kind & 0xff);
  h[21] = static_cast<char>(kind >> 8);
  return h;
}

QByteArray Garbage(int size, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray b(size, '\0');
  for (char &c : b) c = static_cast<char>(random.bounded(256));
  return b;
}

}  // namespace

TEST_F(ServerFixture, BrokenInputEndsOnlyItsOwnConnection) {
  auto bystander = Connect();
  enum class TExpect { Dropped, ErrorReply };
  struct Case {
    const char *name;
    bool login;  // log in first
    QByteArray bytes;
    TExpect expect;
    int32_t code;
  };
  const QByteArray sqlGarbage =
      nx::EncodeFrame(nx::TFrameHeader{0, nx::msg::SqlExecute, 0, 1, 0, nx::TMessageKind::Request},
                      QByteArray("\x04\xff\xff\xff\xff", 5));
  const Case cases[] = {
      {"length beyond the maximum", false, Header(0x7fffffff, nx::msg::Login, 0, 1), TExpect::Dropped, 0},
      {"length beyond the maximum after login", true, Header(0xffffffff, nx::msg::SqlExecute, 0, 1),
       TExpect::Dropped, 0},
      {"unknown kind", true, Header(0, nx::msg::Heartbeat, 0, 9), TExpect::Dropped, 0},
      {"random bytes", false, Garbage(4096, 1), TExpect::Dropped, 0},
      {"random bytes after login", true, Garbage(4096, 2), TExpect::Dropped, 0},
      {"login body of the wrong shape", false,
       nx::EncodeFrame(nx::TFrameHeader{0, nx::msg::Login, 0, 1, 0, nx::TMessageKind::Request},
                       nx::EncodeInt32Body(1)),
       TExpect::Dropped, 0},
      {"text count beyond the body", true, sqlGarbage, TExpect::ErrorReply, nx::err::InvalidParameter},
      {"unknown message id", true,
       nx::EncodeFrame(nx::TFrameHeader{0, 777, 0, 1, 0, nx::TMessageKind::Request}, QByteArray()),
       TExpect::ErrorReply, nx::err::InvalidParameter},
      {"reserved transport id without a transport", true,
       nx::EncodeFrame(nx::TFrameHeader{0, 0xFFFF, 0, 1, 0, nx::TMessageKind::Request}, QByteArray("xx")),
       TExpect::ErrorReply, nx::err::InvalidParameter},
      {"second login", true,
       nx::EncodeFrame(
           nx::TFrameHeader{0, nx::msg::Login, 0, 1, 0, nx::TMessageKind::Request},
           nx::TLoginRequest{QStringLiteral("tester"), QStringLiteral("secret"), 47505, 0}.Encode()),
       TExpect::ErrorReply, nx::err::InvalidParameter},
      {"fetch of a negative count", true,
       nx::EncodeFrame(nx::TFrameHeader{0, nx::msg::CursorFetch, 0, 1, 0, nx::TMessageKind::Request},
                       nx::TCursorFetchRequest{1, 0, -5}.Encode()),
       TExpect::ErrorReply, nx::err::InvalidParameter},
  };
  for (const Case &c : cases) {
    TTestClient client;
    ASSERT_TRUE(client.ConnectTcp(Server->TcpPort()));
    QByteArray bytes = c.bytes;
    if (c.login) {
      ASSERT_EQ(client.Login(), 0) << c.name;
      if (c.expect == TExpect::ErrorReply)  // a well-formed frame of this session
        for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>((client.SessionId() >> (8 * i)) & 0xff);
    }
    client.SendRaw(bytes);
    if (c.expect == TExpect::Dropped) {
      EXPECT_TRUE(client.WaitClosed()) << c.name;
    } else {
      const auto reply = client.ReadFrame();
      ASSERT_TRUE(reply.has_value()) << c.name;
      EXPECT_EQ(reply->Header.ErrorCode, c.code) << c.name;
      EXPECT_TRUE(nx::DecodeTextBody(reply->Body).contains(QString::number(c.code))) << c.name;
      EXPECT_EQ(nx::DecodeStringListBody(client.Call(nx::msg::GetAliasNames)).size(), 2)
          << c.name << ": the connection goes on";
    }
    EXPECT_EQ(bystander->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT 1")).size(), 1) << c.name;
  }
}

TEST_F(ServerFixture, AForeignSessionIdIsRefused) {
  auto c = Connect();
  const uint32_t own = c->SessionId();
  c->SetSessionId(own + 1000);
  const nx::TFrame f = c->Request(nx::msg::GetAliasNames);
  EXPECT_EQ(f.Header.ErrorCode, nx::err::NoSession);
  c->SetSessionId(own);
  EXPECT_EQ(nx::DecodeStringListBody(c->Call(nx::msg::GetAliasNames)).size(), 2);
}

TEST_F(ServerFixture, AClientVanishingMidRequestLeavesTheOthersRunning) {
  auto bystander = Connect();
  for (int i = 0; i < 5; ++i) {
    TTestClient c;
    ASSERT_TRUE(c.ConnectTcp(Server->TcpPort()));
    ASSERT_EQ(c.Login(), 0);
    // Half a frame, then gone; and a whole request whose reply nobody reads.
    c.SendRaw(
        nx::EncodeFrame(
            nx::TFrameHeader{0, nx::msg::SqlExecute, c.SessionId(), 9, 0, nx::TMessageKind::Request},
            nx::TSqlExecuteRequest{QStringLiteral("SYS"),
                                   QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 "
                                                  "FROM n WHERE x < 20000) SELECT x FROM n"),
                                   false}
                .Encode()) +
        Header(100, nx::msg::SqlExecute, c.SessionId(), 1).left(10));
  }
  EXPECT_EQ(bystander->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT * FROM \"###Info\"")).size(), 3);
  auto fresh = Connect();
  EXPECT_EQ(fresh->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT 1")).size(), 1);
}

class IdleTimeoutTest : public ServerFixture {
  void Configure(TServerSettings &s) override { s.IdleTimeoutSeconds = 1; }
};

TEST_F(IdleTimeoutTest, ASilentConnectionIsClosedAndAnActiveOneIsNot) {
  auto silent = Connect();
  auto active = Connect();
  // Heartbeats keep a connection open across several idle periods; the silent one is closed meanwhile.
  for (int i = 0; i < 6; ++i) {
    QThread::msleep(400);
    EXPECT_NO_THROW(active->Call(nx::msg::Heartbeat)) << i;
  }
  EXPECT_TRUE(silent->WaitClosed(20000));
}

class StatementTimeoutTest : public ServerFixture {
  void Configure(TServerSettings &s) override { s.StatementTimeoutSeconds = 1; }
};

TEST_F(StatementTimeoutTest, AnEndlessQueryIsInterruptedAndTheSessionGoesOn) {
  auto c = Connect();
  const nx::TFrame f = c->Request(
      nx::msg::SqlExecute,
      nx::TSqlExecuteRequest{QStringLiteral("SYS"),
                             QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                                            "SELECT COUNT(*) FROM n"),
                             false}
          .Encode());
  EXPECT_EQ(f.Header.ErrorCode, nx::err::SqlError);
  EXPECT_TRUE(nx::DecodeTextBody(f.Body).contains(QLatin1String("interrupt")))
      << nx::DecodeTextBody(f.Body).toStdString();
  EXPECT_EQ(c->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT 1")).size(), 1);
}

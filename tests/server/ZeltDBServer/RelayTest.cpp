// The message relay: registration order, send, broadcast, and the server's module with its history lines.
#include "TestClient.h"
#include "ZeltDBServer/RelayHub.h"

#include <QThread>
#include <cctype>

namespace {

QUuid Register(TTestClient &c, const QString &description, bool promiscuous = false) {
  return nx::DecodeGuidBody(
      c.Call(nx::msg::RelayRegister, nx::TRelayRegisterRequest{description, promiscuous}.Encode()));
}

QList<nx::TRelayClientInfo> List(TTestClient &c) {
  return nx::DecodeRelayClientList(c.Call(nx::msg::RelayListClients));
}

nx::TRelayMessage NextMessage(TTestClient &c) {
  EXPECT_TRUE(c.WaitPush());
  if (c.Pushes.isEmpty()) return {};
  const nx::TFrame f = c.Pushes.takeFirst();
  EXPECT_EQ(f.Header.MessageId, nx::msg::RelayMessage);
  EXPECT_EQ(f.Header.SessionId, c.SessionId());
  return nx::TRelayMessage::Decode(f.Body);
}

}  // namespace

TEST_F(ServerFixture, RelayKeepsRegistrationOrderAndDeliversMessages) {
  auto a = Connect();
  auto b = Connect();
  auto spy = Connect();
  const QUuid idB = Register(*b, QStringLiteral("userB@WS2@Zelt"));
  const QUuid idA = Register(*a, QStringLiteral("userA@WS1@Zelt"));
  const QUuid idSpy = Register(*spy, QStringLiteral("spy"), true);

  const auto clients = List(*a);
  ASSERT_EQ(clients.size(), 4);
  EXPECT_TRUE(clients[0].Description.toUpper().contains(QLatin1String("*ADMIN* ")))
      << "the server's module is registered first";
  EXPECT_TRUE(clients[0].Description.endsWith(QLatin1String("@ZeltDBServer")));
  EXPECT_EQ(clients[1], (nx::TRelayClientInfo{idB, QStringLiteral("userB@WS2@Zelt")}));
  EXPECT_EQ(clients[2], (nx::TRelayClientInfo{idA, QStringLiteral("userA@WS1@Zelt")}));
  EXPECT_EQ(clients[3].ClientId, idSpy);

  // One to one; the promiscuous client gets a copy.
  a->Call(nx::msg::RelaySend,
          nx::TRelayMessage{idA, idB, QStringLiteral("Hallo \u00d6"), QByteArray(1, '\0')}.Encode());
  const nx::TRelayMessage got = NextMessage(*b);
  EXPECT_EQ(got.From, idA);
  EXPECT_EQ(got.To, idB);
  EXPECT_EQ(got.Text, QStringLiteral("Hallo \u00d6"));
  EXPECT_EQ(got.Data, QByteArray(1, '\0'));
  EXPECT_EQ(NextMessage(*spy).Text, got.Text);

  // To all but the sender (the server's module counts as reached).
  EXPECT_EQ(nx::DecodeInt32Body(b->Call(
                nx::msg::RelayBroadcast,
                nx::TRelayBroadcastRequest{idB, QStringLiteral("/Ping"), QByteArray(1, '\3')}.Encode())),
            3);
  const nx::TRelayMessage all = NextMessage(*a);
  EXPECT_EQ(all.From, idB);
  EXPECT_TRUE(all.To.isNull());
  EXPECT_EQ(NextMessage(*spy).Data, QByteArray(1, '\3'));
  EXPECT_TRUE(b->Pushes.isEmpty());

  // Unknown targets and senders of another session are refused.
  const int32_t unknown = nx::err::UnknownRelayClient;
  ExpectRefused(*a,
                {
                    {"unknown target", nx::msg::RelaySend,
                     nx::TRelayMessage{idA, QUuid::createUuid(), QString(), QByteArray()}.Encode(), unknown},
                    {"foreign sender", nx::msg::RelaySend,
                     nx::TRelayMessage{idB, idA, QString(), QByteArray()}.Encode(), unknown},
                    {"foreign broadcast", nx::msg::RelayBroadcast,
                     nx::TRelayBroadcastRequest{idB, QString(), QByteArray()}.Encode(), unknown},
                    {"foreign unregister", nx::msg::RelayUnregister, nx::EncodeGuidBody(idB), unknown},
                });

  // Unregistering, and the end of a session, take clients off the list.
  spy->Call(nx::msg::RelayUnregister, nx::EncodeGuidBody(idSpy));
  b->Post(nx::msg::Terminate);
  ASSERT_TRUE(b->WaitClosed());
  QList<nx::TRelayClientInfo> left;
  for (int i = 0; i < 100 && (left = List(*a)).size() != 2; ++i) QThread::msleep(20);
  ASSERT_EQ(left.size(), 2);
  EXPECT_EQ(left[1].ClientId, idA);
}

TEST_F(ServerFixture, ServerModuleStoresHistoryLines) {
  auto c = Connect();
  const QUuid me = Register(*c, QStringLiteral("anna@WS7@ZeltClientSetup"));
  const QUuid admin = List(*c)[0].ClientId;
  // The line ">> anna [WS7]: Logout ZeltClientSetup \u00e4" as the client encodes it.
  const QString line = QStringLiteral(">> anna [WS7]: Logout ZeltClientSetup \u00e4;%");
  QString encoded;
  for (const char b : line.toUtf8()) {
    const auto u = static_cast<unsigned char>(b);
    if (std::isalnum(u) || u == ' ' || u == ';')
      encoded += QLatin1Char(static_cast<char>(u));
    else
      encoded += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
  }
  c->Call(
      nx::msg::RelaySend,
      nx::TRelayMessage{me, admin, QStringLiteral("-@HistoryLine@") + encoded, QByteArray(1, '\4')}.Encode());
  // A request with a code is answered with kind 5.
  c->Call(nx::msg::RelaySend,
          nx::TRelayMessage{me, admin, QStringLiteral("7@HistoryLine@second"), QByteArray(1, '\4')}.Encode());
  const nx::TRelayMessage answer = NextMessage(*c);
  EXPECT_EQ(answer.From, admin);
  EXPECT_EQ(answer.Text, QStringLiteral("7@OK"));
  EXPECT_EQ(answer.Data, QByteArray(1, '\5'));
  // Other kinds and unknown requests store nothing.
  c->Call(nx::msg::RelaySend,
          nx::TRelayMessage{me, admin, QStringLiteral("-@HistoryLine@x"), QByteArray(1, '\0')}.Encode());
  c->Call(nx::msg::RelaySend,
          nx::TRelayMessage{me, admin, QStringLiteral("3@Other@x"), QByteArray(1, '\4')}.Encode());
  EXPECT_EQ(NextMessage(*c).Text, QStringLiteral("3@ERROR Unknown request"));

  const auto rows = c->Rows(QStringLiteral("SYS"),
                            QStringLiteral("SELECT Line, Sender, Entry_DT FROM ServerHistory ORDER BY ID"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0][0].Text, line);
  EXPECT_EQ(rows[0][1].Text, QStringLiteral("anna@WS7@ZeltClientSetup"));
  EXPECT_EQ(rows[0][2].Type, nx::TValueType::DateTime);
  EXPECT_EQ(rows[1][0].Text, QStringLiteral("second"));
}

TEST(PercentDecodeTest, DecodesEscapesAndKeepsBrokenOnes) {
  struct Case {
    QString in, out;
  };
  const Case cases[] = {{QStringLiteral("a%20b"), QStringLiteral("a b")},
                        {QStringLiteral("%C3%A4"), QStringLiteral("\u00e4")},
                        {QStringLiteral("100%"), QStringLiteral("100%")},
                        {QStringLiteral("%G1%4"), QStringLiteral("%G1%4")},
                        {QString(), QString()}};
  for (const Case &c : cases) EXPECT_EQ(TAdminModule::DecodePercent(c.in), c.out) << c.in.toStdString();
}

// The transport's own behaviour against a scripted server: login results, correlation of replies, late
// replies, time-outs, broken connections, malformed frames, pushes, heartbeat, watchdog and discovery.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <vector>

#include "NxTestSupport.h"
#include "TestSupport.h"
#include "nx/nxDB.h"
#include "nxprotocol/nxMessages.h"

using nxtest::FakeServer;
using nxtest::WaitFor;

namespace {

const uint32_t kEcho = 20;    // answered at once with its body
const uint32_t kSilent = 21;  // never answered

// Answers the login, echoes kEcho, ignores kSilent and counts heartbeats and the kSilent requests received
// (a request the server has received is one its caller now waits for).
struct EchoScript {
  std::atomic<int> *Heartbeats;
  std::atomic<int> *Silent = nullptr;
  void operator()(FakeServer &server, const nx::TFrame &frame) const {
    if (server.AnswerLogin(frame)) return;
    if (frame.Header.MessageId == nx::msg::Heartbeat) {
      if (Heartbeats) Heartbeats->fetch_add(1);
      return;
    }
    if (frame.Header.MessageId == kSilent && Silent) Silent->fetch_add(1);
    if (frame.Header.MessageId == kEcho) server.Reply(frame, frame.Body);
  }
};

class TransportTest : public ::testing::Test {
 protected:
  void Connect(FakeServer &server) {
    transport.SetServerNameRuntime(QStringLiteral("ZELTDB3-TEST@127.0.0.1:%1").arg(server.Port()));
    transport.SetHeartbeatInterval(0);
    transport.Open();
    uint32_t version = 0;
    ASSERT_EQ(transport.EstablishConnection(0, QStringLiteral("u"), QStringLiteral("p"), 5000, 47505, version,
                                            session),
              0)
        << transport.LastErrorText().toStdString();
    EXPECT_EQ(version, nx::kProtocolVersion);
    EXPECT_EQ(session, server.SessionId());
  }
  TnxWinsockTransport transport;
  uint32_t session = 0;
};

TEST_F(TransportTest, LoginResultsReachTheCaller) {
  struct Case {
    int32_t errorCode;
    QByteArray body;
    int32_t expected;
    const char *textPart;
  };
  const Case cases[] = {
      {nx::err::UnknownUser, nx::EncodeTextBody(QStringLiteral("Unknown user name or password [10036]")),
       10036, "[10036]"},
      {nx::err::ServerBusy, QByteArray("\x04\xff\xff\xff\x7f", 5), 12006, "12006"},  // malformed error text
      {0, nx::EncodeLoginReply(47000), nx::err::ProtocolVersion, "10041"},
      {0, QByteArray("\x01", 1), nx::err::CommunicationLost, "11276"},  // malformed login reply
  };
  for (const Case &c : cases) {
    FakeServer server([&](FakeServer &s, const nx::TFrame &frame) { s.Reply(frame, c.body, c.errorCode); });
    TnxWinsockTransport t;
    t.SetServerNameRuntime(QStringLiteral("127.0.0.1"));
    t.SetPort(server.Port());
    t.Open();
    uint32_t version = 0, id = 0;
    EXPECT_EQ(t.EstablishConnection(0, QStringLiteral("u"), QStringLiteral("p"), 5000, 47505, version, id),
              c.expected);
    EXPECT_TRUE(t.LastErrorText().contains(QLatin1String(c.textPart))) << t.LastErrorText().toStdString();
  }
  // Nothing listens: the connection failure is reported as a lost connection.
  TnxWinsockTransport t;
  t.SetServerNameRuntime(QStringLiteral("127.0.0.1:1"));
  t.Open();
  uint32_t version = 0, id = 0;
  EXPECT_EQ(t.EstablishConnection(0, QString(), QString(), 2000, 47505, version, id),
            nx::err::CommunicationLost);
  // A transport that is not started refuses.
  TnxWinsockTransport closed;
  EXPECT_EQ(closed.EstablishConnection(0, QString(), QString(), 2000, 47505, version, id),
            nx::err::CommunicationLost);
}

// A server that turns logins away while too many connections wait to log in is asked again, after a pause,
// until it lets the login in or the transport's patience is used up; then its answer is the result.
TEST_F(TransportTest, LoginsTurnedAwayForWaitingConnectionsAreTriedAgain) {
  const struct {
    const char *name;
    int turnedAway;
    int patience;
    int32_t expected;
    int connections;
  } cases[] = {
      {"let in at the fourth try", 3, 60000, 0, 4},
      {"no patience", 1, 0, nx::err::LoginsWaiting, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> logins{0};
    FakeServer server([&](FakeServer &s, const nx::TFrame &frame) {
      if (frame.Header.MessageId != nx::msg::Login) return;
      if (logins.fetch_add(1) < c.turnedAway)
        s.Reply(frame,
                nx::EncodeTextBody(nx::MakeErrorText(nx::err::LoginsWaiting,
                                                     QStringLiteral("32 connections are waiting to log in"))),
                nx::err::LoginsWaiting);
      else
        s.AnswerLogin(frame);
    });
    TnxWinsockTransport t;
    t.SetServerNameRuntime(QStringLiteral("127.0.0.1"));
    t.SetPort(server.Port());
    t.SetHeartbeatInterval(0);
    t.SetBusyPatience(c.patience);
    t.Open();
    uint32_t version = 0, id = 0;
    EXPECT_EQ(t.EstablishConnection(0, QStringLiteral("u"), QStringLiteral("p"), 5000, 47505, version, id),
              c.expected);
    EXPECT_EQ(logins.load(), c.connections);
    if (c.expected != 0) {
      EXPECT_TRUE(t.LastErrorText().contains(QStringLiteral("waiting to log in")))
          << t.LastErrorText().toStdString();
      // The failure says the server is busy, with its own text, where the try went.
      const TnxConnectFailure failure = t.LastConnectFailure();
      EXPECT_EQ(failure.Kind, TnxConnectFailure::TKind::Busy);
      EXPECT_EQ(failure.Port, server.Port());
      EXPECT_TRUE(failure.SystemText.contains(QStringLiteral("32 connections are waiting to log in")))
          << failure.SystemText.toStdString();
    }
    t.Close();
  }
}

// The pauses between the tries go through the bound wait, which keeps a program's windows alive and may end
// the wait: ended, the login gives up at once and the failure says the wait was cancelled. A patience set
// while the wait goes on counts from the wait's start.
TEST_F(TransportTest, TheWaitForABusyServerGoesThroughTheBoundHandler) {
  const struct {
    const char *name;
    int allowedWaits;  // the handler lets this many pauses pass, then ends the wait
    int32_t expected;
    TnxConnectFailure::TKind kind;
    int connections;
    int patienceSetInFirstPause;  // -1: left as it is
  } cases[] = {
      {"waited twice, then let in", 100, 0, TnxConnectFailure::TKind::None, 3, -1},
      {"ended during the first pause", 0, nx::err::LoginsWaiting, TnxConnectFailure::TKind::Cancelled, 1, -1},
      {"ended during the second pause", 1, nx::err::LoginsWaiting, TnxConnectFailure::TKind::Cancelled, 2,
       -1},
      {"patience used up while waiting", 100, nx::err::LoginsWaiting, TnxConnectFailure::TKind::Busy, 2, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> logins{0};
    FakeServer server([&](FakeServer &s, const nx::TFrame &frame) {
      if (frame.Header.MessageId != nx::msg::Login) return;
      if (logins.fetch_add(1) < 2)
        s.Reply(frame, nx::EncodeTextBody(nx::MakeErrorText(nx::err::LoginsWaiting, QStringLiteral("crowd"))),
                nx::err::LoginsWaiting);
      else
        s.AnswerLogin(frame);
    });
    std::vector<int> pauses;
    std::vector<int64_t> lefts;
    QStringList reasons;
    TnxWinsockTransport t;
    t.SetServerNameRuntime(QStringLiteral("127.0.0.1"));
    t.SetPort(server.Port());
    t.SetHeartbeatInterval(0);
    SetBusyWaitHandler([&](int pauseMs, const QString &reason, int64_t leftMs) {
      EXPECT_GT(leftMs, 0);
      pauses.push_back(pauseMs);
      lefts.push_back(leftMs);
      reasons << reason;
      if (pauses.size() == 1 && c.patienceSetInFirstPause >= 0) t.SetBusyPatience(c.patienceSetInFirstPause);
      return int(pauses.size()) <= c.allowedWaits;
    });
    t.Open();
    uint32_t version = 0, id = 0;
    QElapsedTimer timer;
    timer.start();
    const int32_t result =
        t.EstablishConnection(0, QStringLiteral("u"), QStringLiteral("p"), 5000, 47505, version, id);
    SetBusyWaitHandler(nullptr);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(logins.load(), c.connections);
    // The handler waited instead of the transport: nothing slept the pauses away.
    EXPECT_LT(timer.elapsed(), 2000);
    ASSERT_FALSE(pauses.empty());
    EXPECT_GE(pauses[0], 100);
    // The transport's own patience (none was set here) is two minutes, less the first try's time.
    EXPECT_LE(lefts[0], 120000);
    EXPECT_GT(lefts[0], 110000);
    EXPECT_TRUE(reasons[0].contains(QStringLiteral("crowd"))) << reasons[0].toStdString();
    if (c.expected != 0) {
      EXPECT_EQ(t.LastConnectFailure().Kind, c.kind);
    }
    t.Close();
  }
}

TEST(PortNumbers, OnlyDecimalNumbersFromOneTo65535AreAccepted) {
  const struct {
    const char *text;
    int port;  // 0: refused
  } cases[] = {{"16300", 16300}, {" 1 ", 1},    {"65535", 65535}, {"0", 0},   {"-1", 0},
               {"65536", 0},     {"abc", 0},    {"", 0},          {"+80", 0}, {"0x50", 0},
               {"8 0", 0},       {"999999", 0}, {"00080", 80}};
  for (const auto &c : cases) {
    int port = -7;
    EXPECT_EQ(ParsePortNumber(QString::fromLatin1(c.text), port), c.port != 0) << c.text;
    EXPECT_EQ(port, c.port != 0 ? c.port : -7) << c.text;
  }
  const struct {
    const char *address;
    int port;
  } addresses[] = {{"ZELTDB3-Praxis@127.0.0.1:17000", 17000},
                   {"ZELTDB3-Praxis@127.0.0.1", 0},
                   {"host", 0},
                   {"ZELTDB3-Praxis@127.0.0.1:x", -1},
                   {"ZELTDB3-Praxis@127.0.0.1:0", -1},
                   {"ZELTDB3-Praxis@127.0.0.1:65536", -1},
                   {"ZELTDB3-Praxis@127.0.0.1:", -1}};
  for (const auto &c : addresses)
    EXPECT_EQ(ServerAddressPort(QString::fromLatin1(c.address)), c.port) << c.address;
}

TEST_F(TransportTest, ServerNameFormsOfTheTcpTransport) {
  FakeServer server(EchoScript{nullptr});
  const QString port = QString::number(server.Port());
  struct Case {
    QString name;
    bool viaPortSetting;  // the port comes from Port, not from the name
    int32_t expected;
  };
  const Case cases[] = {
      {QStringLiteral("127.0.0.1:") + port, false, 0},
      {QStringLiteral("ZELTDB3-127.0.0.1:") + port, false, 0},  // a host given with the prefix in front
      {QStringLiteral("ZELTDB3-Praxis@127.0.0.1:") + port, false, 0},
      {QStringLiteral("ZELTDB3-Praxis@LocalHost:") + port, false, 0},
      {QStringLiteral("ZELTDB3-Praxis@127.0.0.1"), true, 0},
      // What follows the colon is no port: refused, not quietly replaced by the setting.
      {QStringLiteral("ZELTDB3-Praxis@127.0.0.1:x"), true, nx::err::InvalidParameter},
      {QStringLiteral("ZELTDB3-Praxis@127.0.0.1:0"), true, nx::err::InvalidParameter},
      {QStringLiteral("ZELTDB3-Praxis@"), true, nx::err::CommunicationLost},
  };
  for (const Case &c : cases) {
    TnxWinsockTransport t;
    t.SetHeartbeatInterval(0);
    t.SetServerNameRuntime(c.name);
    t.SetPort(c.viaPortSetting ? server.Port() : 1);
    t.Open();
    uint32_t version = 0, id = 0;
    EXPECT_EQ(t.EstablishConnection(0, QString(), QString(), 3000, 47505, version, id), c.expected)
        << c.name.toStdString() << ": " << t.LastErrorText().toStdString();
  }
}

TEST_F(TransportTest, SessionOpenRaisesTheLoginErrorWithItsCode) {
  FakeServer server([](FakeServer &s, const nx::TFrame &frame) {
    s.Reply(frame, nx::EncodeTextBody(QStringLiteral("Unknown user name or password [10036]")), 10036);
  });
  transport.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
  TnxRemoteServerEngine engine;
  engine.SetTransport(&transport);
  TnxSession login;
  login.SetServerEngine(&engine);
  int changes = 0;
  login.OnStateChanged = [&](TnxSession *) { ++changes; };
  try {
    login.Open();
    FAIL() << "login accepted";
  } catch (const EnxBaseException &e) {
    EXPECT_EQ(e.ErrorCode(), 10036);
    EXPECT_TRUE(e.Message().contains(QStringLiteral("10036")));
  }
  EXPECT_EQ(login.State(), nxsInactive);
  EXPECT_EQ(changes, 0);
  login.SetEnabled(false);
  EXPECT_THROW(login.Open(), EnxBaseException);
}

TEST_F(TransportTest, RepliesAreMatchedAndLateRepliesDropped) {
  std::mutex mutex;
  nx::TFrame held;  // the request the script answers only later
  FakeServer server([&](FakeServer &s, const nx::TFrame &frame) {
    if (s.AnswerLogin(frame)) return;
    if (frame.Header.MessageId == kSilent) {
      std::lock_guard lock(mutex);
      held = frame;
      return;
    }
    if (frame.Header.MessageId == kEcho) s.Reply(frame, frame.Body);
    if (frame.Header.MessageId == 22)
      s.Reply(frame, nx::EncodeTextBody(QStringLiteral("bad [12001]")), 12001);
  });
  Connect(server);
  EXPECT_EQ(transport.Request(session, kEcho, QByteArray("one"), 5000), QByteArray("one"));

  try {
    transport.Request(session, kSilent, QByteArray("late"), 100);
    FAIL() << "no time-out";
  } catch (const EnxBaseException &e) {
    EXPECT_EQ(e.ErrorCode(), nx::err::CommunicationLost);
    EXPECT_TRUE(e.Message().contains(QStringLiteral("11276")));
  }
  // The late reply arrives now; the next request must get its own reply, not the late one.
  {
    std::lock_guard lock(mutex);
    server.Reply(held, QByteArray("late"));
  }
  EXPECT_EQ(transport.Request(session, kEcho, QByteArray("two"), 5000), QByteArray("two"));

  try {
    transport.Request(session, 22, QByteArray(), 5000);
    FAIL() << "error reply not raised";
  } catch (const EnxBaseException &e) {
    EXPECT_EQ(e.ErrorCode(), 12001);
    EXPECT_EQ(e.Message(), QStringLiteral("bad [12001]"));
  }
  EXPECT_THROW(transport.Request(session + 1, kEcho, QByteArray(), 1000),
               EnxBaseException);  // no such session
}

// The thread that bound a reply wait keeps calling it while it waits (with the time waited, then -1 at the
// end), however the wait ends; a wait started inside the handler, and a wait on another thread, block
// without it.
TEST_F(TransportTest, TheBoundThreadWaitsForRepliesThroughItsHandler) {
  FakeServer server(EchoScript{nullptr});
  Connect(server);
  struct TCall {
    int64_t Waited;
    bool Waiting;  // IsWaitingForReply inside the handler
  };
  std::vector<TCall> calls;
  int nestedCalls = 0;
  bool nested = false;
  std::function<void()> insideFirstCall;
  SetReplyWaitHandler([&](int64_t waited) {
    if (nested) ++nestedCalls;
    calls.push_back({waited, IsWaitingForReply()});
    if (calls.size() == 1 && insideFirstCall) {
      nested = true;
      insideFirstCall();
      nested = false;
    }
  });
  const struct {
    const char *name;
    uint32_t message;
    int timeout;
    bool answered;
    bool nestedRequest;  // the first call of the handler makes a request of its own
  } cases[] = {
      {"answered at once", kEcho, 5000, true, false},
      {"never answered", kSilent, 300, false, false},
      {"never answered, a request made inside the wait", kSilent, 300, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    nestedCalls = 0;
    QByteArray nestedReply;
    insideFirstCall = nullptr;
    if (c.nestedRequest)
      insideFirstCall = [&] { nestedReply = transport.Request(session, kEcho, QByteArray("inner"), 5000); };
    bool raised = false;
    try {
      EXPECT_EQ(transport.Request(session, c.message, QByteArray("x"), c.timeout), QByteArray("x"));
    } catch (const EnxBaseException &e) {
      raised = true;
      EXPECT_TRUE(e.Message().contains(QStringLiteral("11276")));
    }
    EXPECT_EQ(raised, !c.answered);
    EXPECT_FALSE(IsWaitingForReply());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().Waited, -1) << "the end of the wait is told";
    if (!c.answered) {
      // A wait of 300 ms looks up from it many times, each time later, and always inside the wait.
      ASSERT_GE(calls.size(), 4u);
      for (size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_TRUE(calls[i].Waiting);
        EXPECT_GE(calls[i].Waited, 0);
        EXPECT_LE(calls[i].Waited, c.timeout + 1000);
        if (i > 0) {
          EXPECT_GE(calls[i].Waited, calls[i - 1].Waited);
        }
      }
    }
    EXPECT_EQ(nestedCalls, 0) << "no wait runs the handler inside the handler";
    if (c.nestedRequest) {
      EXPECT_EQ(nestedReply, QByteArray("inner"));
    }
  }
  // Another thread's wait is none of the handler's.
  calls.clear();
  std::thread other(
      [&] { EXPECT_THROW(transport.Request(session, kSilent, QByteArray(), 100), EnxBaseException); });
  other.join();
  EXPECT_TRUE(calls.empty());
  SetReplyWaitHandler(nullptr);
  EXPECT_THROW(transport.Request(session, kSilent, QByteArray(), 50), EnxBaseException);
  EXPECT_TRUE(calls.empty());
}

TEST_F(TransportTest, ConcurrentRequestsGetTheirOwnReplies) {
  FakeServer server(EchoScript{nullptr});
  Connect(server);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const QByteArray body = QByteArray::number(t * 1000 + i);
        try {
          if (transport.Request(session, kEcho, body, 5000) != body) wrong.fetch_add(1);
        } catch (...) {
          wrong.fetch_add(1);
        }
      }
    });
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A large BLOB read from start to end: the pieces after the one read now are asked for before its reply
// is taken. The server here answers a piece only once the next one is asked for (or it is the value's
// last), so a reader that waits for each reply before it asks again runs into its time-out. Every byte is
// asked for once.
TEST_F(TransportTest, ALargeBlobIsAskedForAheadOfItsReading) {
  constexpr int64_t kSize = 4 * 1024 * 1024 + 100;
  const auto byteAt = [](int64_t i) { return char((i * 7 + i / 251) & 0xFF); };
  std::mutex mutex;
  std::vector<nx::TFrame> held;
  std::vector<std::pair<int64_t, int32_t>> asked;
  FakeServer server([&](FakeServer &s, const nx::TFrame &frame) {
    if (s.AnswerLogin(frame)) return;
    if (frame.Header.MessageId == nx::msg::SqlExecute) {
      nx::TSqlExecuteReply reply;
      reply.HasResult = true;
      reply.Cursor.CursorId = 1;
      reply.Cursor.RecordCount = 1;
      reply.Cursor.Columns = {nx::TColumn{QStringLiteral("Data"), nx::TColumnType::Blob}};
      reply.Cursor.Rows = {{nx::TValue::FromBlobRef(kSize)}};
      s.Reply(frame, reply.Encode());
      return;
    }
    if (frame.Header.MessageId != nx::msg::BlobRead) return;
    std::lock_guard lock(mutex);
    const auto request = nx::TBlobReadRequest::Decode(frame.Body);
    asked.emplace_back(request.Offset, request.Length);
    held.push_back(frame);
    // The pieces held are answered, in their order, up to the one asked for last, which waits for the
    // next unless it ends the value.
    const bool last = request.Offset + request.Length >= kSize;
    while (held.size() > (last ? 0u : 1u)) {
      const auto piece = nx::TBlobReadRequest::Decode(held.front().Body);
      QByteArray data(qsizetype(std::min<int64_t>(piece.Length, kSize - piece.Offset)), Qt::Uninitialized);
      for (qsizetype i = 0; i < data.size(); ++i) data[i] = byteAt(piece.Offset + i);
      s.Reply(held.front(), nx::EncodeBytesBody(data));
      held.erase(held.begin());
    }
  });
  transport.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
  transport.SetHeartbeatInterval(0);
  TnxRemoteServerEngine engine;
  engine.SetTransport(&transport);
  TnxSession client;
  client.SetServerEngine(&engine);
  client.SetTimeout(3000);
  client.Open();
  TnxQuery query;
  query.SetSession(&client);
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL({QStringLiteral("SELECT Data FROM T")});
  query.Open();
  auto *field = dynamic_cast<TBlobField *>(query.FieldByName(QStringLiteral("Data")));
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->BlobSize(), kSize);
  TMemoryStream copy;
  ASSERT_NO_THROW(field->SaveToStream(copy));
  const QByteArray bytes = copy.Bytes();
  ASSERT_EQ(bytes.size(), kSize);
  int64_t wrong = 0;
  for (int64_t i = 0; i < kSize; ++i) wrong += bytes[qsizetype(i)] != byteAt(i);
  EXPECT_EQ(wrong, 0);
  std::lock_guard lock(mutex);
  int64_t next = 0;
  for (const auto &[offset, length] : asked) {
    EXPECT_EQ(offset, next);
    next = offset + length;
  }
  EXPECT_EQ(next, kSize);
}

TEST_F(TransportTest, BrokenConnectionsFailWaitingRequestsAndReportOnce) {
  struct Case {
    const char *name;
    std::function<void(FakeServer &)> breakIt;
  };
  const Case cases[] = {
      {"closed by server", [](FakeServer &s) { s.Drop(); }},
      {"unknown frame kind",
       [](FakeServer &s) {
         nx::TFrameHeader header;
         header.Kind = static_cast<nx::TMessageKind>(9);
         s.Send(header, QByteArray());
       }},
      {"oversized frame",
       [](FakeServer &s) {
         QByteArray bytes = nx::EncodeFrame(nx::TFrameHeader{}, QByteArray());
         bytes[0] = '\xff';
         bytes[1] = '\xff';
         bytes[2] = '\xff';
         bytes[3] = '\x7f';
         s.SendRaw(bytes);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> silent{0};
    FakeServer server(EchoScript{nullptr, &silent});
    TnxWinsockTransport t;
    t.SetHeartbeatInterval(0);
    std::atomic<int> lost{0};
    std::atomic<uint32_t> lostSession{0};
    t.OnConnectionLost = [&](TnxBaseTransport *, uint32_t id) {
      lostSession.store(id);
      lost.fetch_add(1);
      throw EDatabaseError(QStringLiteral("handler fault"));  // must not leave the callback thread
    };
    t.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    t.Open();
    uint32_t version = 0, id = 0;
    ASSERT_EQ(t.EstablishConnection(0, QString(), QString(), 5000, 47505, version, id), 0);
    std::atomic<bool> failed{false};
    std::thread waiter([&] {
      try {
        t.Request(id, kSilent, QByteArray(), 0);  // waits without time-out
      } catch (const EnxBaseException &e) {
        failed.store(e.ErrorCode() == nx::err::CommunicationLost);
      }
    });
    // The request has reached the server: the waiter waits for its answer.
    EXPECT_TRUE(WaitFor([&] { return silent.load() == 1; }));
    c.breakIt(server);
    waiter.join();
    EXPECT_TRUE(failed.load());
    ASSERT_TRUE(WaitFor([&] { return lost.load() == 1; }));
    EXPECT_EQ(lostSession.load(), id);
    EXPECT_TRUE(t.IsConnectionLost(id));
    EXPECT_THROW(t.Request(id, kEcho, QByteArray(), 1000), EnxBaseException);
    t.Close();
    EXPECT_EQ(lost.load(), 1);
  }
}

TEST_F(TransportTest, OwnCloseIsNoConnectionLoss) {
  std::atomic<int> silent{0};
  FakeServer server(EchoScript{nullptr, &silent});
  std::atomic<int> lost{0};
  transport.OnConnectionLost = [&](TnxBaseTransport *, uint32_t) { lost.fetch_add(1); };
  Connect(server);
  transport.TerminateConnection(session, 1000);
  uint32_t version = 0, second = 0;
  ASSERT_EQ(transport.EstablishConnection(0, QString(), QString(), 5000, 47505, version, second), 0);
  // A request waiting without time-out is released when the transport closes, not left hanging.
  std::atomic<int32_t> code{0};
  std::thread waiter([&] {
    try {
      transport.Request(second, kSilent, QByteArray(), 0);
    } catch (const EnxBaseException &e) {
      code.store(e.ErrorCode());
    }
  });
  // The request has reached the server: the waiter waits for its answer.
  EXPECT_TRUE(WaitFor([&] { return silent.load() == 1; }));
  transport.Close();
  waiter.join();
  EXPECT_EQ(code.load(), nx::err::CommunicationLost);
  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(transport.State(), nxsInactive);
}

TEST_F(TransportTest, PushesReachTheCommandHandlerOfTheirSession) {
  FakeServer server(EchoScript{nullptr});
  TnxSimpleCommandHandler handler;
  transport.SetCommandHandler(&handler);
  std::mutex mutex;
  QList<QByteArray> received;
  int other = 0;
  handler.AddPushHandler(7, nx::msg::RelayMessage, [&](TnxBaseTransport *t, const nx::TFrame &frame) {
    EXPECT_EQ(t, &transport);
    std::lock_guard lock(mutex);
    received.append(frame.Body);
    if (received.size() == 1) throw EDatabaseError(QStringLiteral("handler fault"));  // stays in the handler
  });
  const int removed = handler.AddPushHandler(7, nx::msg::ServerShutdown,
                                             [&](TnxBaseTransport *, const nx::TFrame &) { ++other; });
  handler.RemovePushHandler(removed);
  Connect(server);
  for (const char *body : {"a", "b"}) {
    nx::TFrameHeader header;
    header.MessageId = nx::msg::RelayMessage;
    header.SessionId = 7;
    header.Kind = nx::TMessageKind::Push;
    server.Send(header, QByteArray(body));
  }
  nx::TFrameHeader shutdown;
  shutdown.MessageId = nx::msg::ServerShutdown;
  shutdown.SessionId = 7;
  shutdown.Kind = nx::TMessageKind::Push;
  server.Send(shutdown, nx::EncodeTextBody(QStringLiteral("bye")));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(mutex);
    return received.size() == 2;
  }));
  EXPECT_EQ(received, QList<QByteArray>({QByteArray("a"), QByteArray("b")}));
  EXPECT_EQ(transport.Request(session, kEcho, QByteArray("x"), 5000),
            QByteArray("x"));  // pushes kept no reply
  EXPECT_EQ(other, 0);
}

// Freed among the components of its owner, that is after the owner's own destructor has run: it has the
// server push a relay message and then end the connection, and returns once the callback thread has dealt
// with both (the connection loss is queued behind the push).
class TPushWhileOwnerIsFreed : public TComponent {
 public:
  TPushWhileOwnerIsFreed(TComponent *owner, FakeServer &server, std::atomic<int> &lost)
      : TComponent(owner), FServer(server), FLost(lost) {}
  ~TPushWhileOwnerIsFreed() override {
    nx::TFrameHeader header;
    header.MessageId = nx::msg::RelayMessage;
    header.SessionId = FServer.SessionId();
    header.Kind = nx::TMessageKind::Push;
    FServer.Send(header, QByteArray("late"));
    FServer.Drop();
    QElapsedTimer timer;
    timer.start();
    while (FLost.load() == 0 && timer.elapsed() < 10000) QThread::msleep(2);
  }

 private:
  FakeServer &FServer;
  std::atomic<int> &FLost;
};

TEST_F(TransportTest, PushArrivingWhileTheCommandHandlerIsFreedIsDropped) {
  FakeServer server(EchoScript{nullptr});
  std::atomic<int> lost{0};
  transport.OnConnectionLost = [&](TnxBaseTransport *, uint32_t) { lost.fetch_add(1); };
  std::atomic<int> handled{0};
  auto *handler = new TnxSimpleCommandHandler;
  handler->AddPushHandler(7, nx::msg::RelayMessage,
                          [&](TnxBaseTransport *, const nx::TFrame &) { handled.fetch_add(1); });
  new TPushWhileOwnerIsFreed(handler, server, lost);
  transport.SetCommandHandler(handler);
  Connect(server);
  nx::TFrameHeader header;
  header.MessageId = nx::msg::RelayMessage;
  header.SessionId = 7;
  header.Kind = nx::TMessageKind::Push;
  server.Send(header, QByteArray("early"));
  ASSERT_TRUE(WaitFor([&] { return handled.load() == 1; }));
  // The push sent while the handler's components are freed must not reach the handler's remains.
  delete handler;
  EXPECT_EQ(lost.load(), 1);
  EXPECT_EQ(handled.load(), 1);
  EXPECT_EQ(transport.CommandHandler(), nullptr);
}

TEST_F(TransportTest, PushArrivingTogetherWithTheLoginReplyIsKept) {
  FakeServer server([](FakeServer &s, const nx::TFrame &frame) {
    nx::TFrameHeader reply = frame.Header;
    reply.Kind = nx::TMessageKind::Reply;
    reply.SessionId = s.SessionId();
    nx::TFrameHeader push;
    push.MessageId = nx::msg::ServerShutdown;
    push.SessionId = s.SessionId();
    push.Kind = nx::TMessageKind::Push;
    // One write: the client reads both frames with the same receive.
    s.SendRaw(nx::EncodeFrame(reply, nx::EncodeLoginReply(nx::kProtocolVersion)) +
              nx::EncodeFrame(push, nx::EncodeTextBody(QStringLiteral("Wartung"))));
  });
  TnxSimpleCommandHandler handler;
  std::atomic<int> pushes{0};
  handler.AddPushHandler(7, nx::msg::ServerShutdown, [&](TnxBaseTransport *, const nx::TFrame &frame) {
    if (nx::DecodeTextBody(frame.Body) == QStringLiteral("Wartung")) pushes.fetch_add(1);
  });
  transport.SetCommandHandler(&handler);
  Connect(server);
  EXPECT_TRUE(WaitFor([&] { return pushes.load() == 1; }));
}

TEST_F(TransportTest, HeartbeatWhenIdleAndWatchdogWhenServerIsSilent) {
  std::atomic<int> heartbeats{0};
  FakeServer server(EchoScript{&heartbeats});
  std::atomic<int> lost{0};
  transport.OnConnectionLost = [&](TnxBaseTransport *, uint32_t) { lost.fetch_add(1); };
  Connect(server);
  transport.SetHeartbeatInterval(20);
  transport.SetWatchdogInterval(0);
  ASSERT_TRUE(WaitFor([&] { return heartbeats.load() >= 2; }));
  EXPECT_EQ(lost.load(), 0);
  // The script never answers heartbeats: with the watchdog on, the silence counts as a lost connection.
  transport.SetWatchdogInterval(150);
  ASSERT_TRUE(WaitFor([&] { return lost.load() == 1; }));
  EXPECT_TRUE(transport.IsConnectionLost(session));
}

TEST(TransportSettings, DefaultsOfTheTransports) {
  TnxWinsockTransport tcp;
  TnxNamedPipeTransport pipe;
  EXPECT_EQ(tcp.Port(), 16300);
  EXPECT_EQ(tcp.WatchdogInterval(), 100000);
  EXPECT_EQ(pipe.WatchdogInterval(), 0);
  EXPECT_EQ(tcp.HeartbeatInterval(), 10000);
  EXPECT_EQ(tcp.DiscoveryTimeout(), 3000);
  EXPECT_EQ(tcp.State(), nxsInactive);
  TnxSession session;
  EXPECT_EQ(session.Timeout(), 30000);
}

TEST(TransportStats, StatisticsWithoutLogin) {
  FakeServer server([](FakeServer &s, const nx::TFrame &frame) {
    EXPECT_EQ(frame.Header.SessionId, 0u);
    if (frame.Header.MessageId == nx::msg::ServerStats)
      s.Reply(frame, nx::EncodeStringListBody(
                         {QStringLiteral("ServerName=ZELTDB3-T"), QStringLiteral("Sessions=0")}));
  });
  TnxWinsockTransport t;
  t.SetServerNameRuntime(QStringLiteral("127.0.0.1"));
  t.SetPort(server.Port());
  t.Open();
  QStringList values;
  t.GetStatsValues(values);
  EXPECT_EQ(values, QStringList({QStringLiteral("ServerName=ZELTDB3-T"), QStringLiteral("Sessions=0")}));
  t.SetPort(1);
  EXPECT_THROW(t.GetStatsValues(values), EnxBaseException);
}

// Answers discovery queries on 127.0.0.1: first with noise (a wrong nonce, a short datagram), then right.
class UdpResponder {
 public:
  UdpResponder(QString name, quint16 tcpPort) : FName(std::move(name)), FTcpPort(tcpPort) {
    FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &length);
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Run(); });
  }
  ~UdpResponder() {
    FStop.store(true);
    FThread.join();
    ::close(FSocket);
  }
  int Port() const { return FPort; }

 private:
  void Run() {
    while (!FStop.load()) {
      pollfd p{FSocket, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[512];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          ::recvfrom(FSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
      const auto query = nx::TDiscoveryQuery::Decode(QByteArray(buffer, static_cast<int>(n)));
      if (!query) continue;
      nx::TDiscoveryAnswer answer;
      answer.Port = FTcpPort;
      answer.ServerName = FName;
      answer.Nonce = query->Nonce + 1;
      for (const QByteArray &datagram : {answer.Encode(), QByteArray("ZDBA"),
                                         (answer.Nonce = query->Nonce, answer.Encode()), answer.Encode()})
        ::sendto(FSocket, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
                 reinterpret_cast<sockaddr *>(&from), length);
    }
  }
  QString FName;
  quint16 FTcpPort;
  int FSocket = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

TEST(Discovery, LoopbackQueryFindsTheServerAndItsPort) {
  FakeServer server(EchoScript{nullptr});
  UdpResponder responder(QStringLiteral("ZELTDB3-Praxis"), static_cast<quint16>(server.Port()));
  TnxWinsockTransport t;
  t.SetBroadcastAddress(QStringLiteral("127.0.0.1"));
  t.SetDiscoveryPort(responder.Port());
  QStringList names;
  t.GetServerNames(names, 300);
  EXPECT_EQ(names, QStringList({QStringLiteral("ZELTDB3-Praxis@127.0.0.1")}));  // noise and repeats left out
  t.SetDiscoveryTimeout(300);
  t.GetServerNames(names, 0);  // no time given: the setting counts
  EXPECT_EQ(names.size(), 1);
  // Connecting by the found name uses the TCP port of the answer.
  t.SetServerNameRuntime(names.first());
  t.SetHeartbeatInterval(0);
  t.Open();
  uint32_t version = 0, id = 0;
  EXPECT_EQ(t.EstablishConnection(0, QString(), QString(), 5000, 47505, version, id), 0)
      << t.LastErrorText().toStdString();

  t.SetBroadcastAddress(QStringLiteral("not an address"));
  EXPECT_THROW(t.GetServerNames(names, 100), EnxBaseException);
}

TEST(LocalSockets, ListingKeepsLiveServerSocketsAndRefusesPathsOutside) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("run"));
  auto listenOn = [&](const QString &name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QDir(folder).filePath(name).toUtf8();
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::listen(fd, 4);
    return fd;
  };
  const int live = listenOn(QStringLiteral("ZELTDB3-Live"));
  const int stale = listenOn(QStringLiteral("ZELTDB3-Stale"));
  ::close(stale);  // the file stays, nobody accepts
  const int other = listenOn(QStringLiteral("OtherServer"));
  testsupport::WriteFileBytes(QDir(folder).filePath(QStringLiteral("ZELTDB3-File")), "x");

  TnxNamedPipeTransport t;
  t.SetSocketFolder(folder);
  QStringList names;
  t.GetServerNames(names, 200);
  ASSERT_EQ(names.size(), 1);
  EXPECT_TRUE(names.first().startsWith(QStringLiteral("ZELTDB3-Live@")));

  t.Open();
  uint32_t version = 0, id = 0;
  for (const char *bad : {"../ZELTDB3-Live", "..", "", "a/b"}) {
    t.SetServerNameRuntime(QString::fromLatin1(bad));
    EXPECT_EQ(t.EstablishConnection(0, QString(), QString(), 500, 47505, version, id),
              nx::err::InvalidParameter)
        << bad;
  }
  ::close(live);
  ::close(other);
}

}  // namespace

namespace {

// A toy wrapping for the secured-transport hook: a whole frame travels XOR-ed inside a frame of id
// 0xFFFC. A wrapped push of id 0xFFFD is a "key request" the client wrapper answers directly (0xFFFE).
nx::TFrame XorWrap(const nx::TFrame &inner) {
  QByteArray bytes = nx::EncodeFrame(inner);
  for (char &c : bytes) c = static_cast<char>(c ^ 0x5A);
  nx::TFrame outer;
  outer.Header = inner.Header;
  outer.Header.MessageId = 0xFFFC;
  outer.Body = bytes;
  return outer;
}

bool XorUnwrap(const nx::TFrame &outer, QList<nx::TFrame> &inner) {
  if (outer.Header.MessageId != 0xFFFC) return false;
  QByteArray bytes = outer.Body;
  for (char &c : bytes) c = static_cast<char>(c ^ 0x5A);
  nx::TFrameReader reader;
  reader.Feed(bytes);
  nx::TFrame frame;
  if (reader.Next(frame) != nx::TFrameReader::TResult::Frame) return false;
  inner.append(frame);
  return true;
}

class XorWrapper : public TnxFrameWrapper {
 public:
  bool Unwrap(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) override {
    if (!XorUnwrap(outer, inner)) return false;
    if (inner.last().Header.MessageId == 0xFFFD) {
      nx::TFrame answer = inner.takeLast();
      answer.Header.MessageId = 0xFFFE;
      answer.Header.Kind = nx::TMessageKind::Post;
      direct.append(answer);
    }
    return true;
  }
  nx::TFrame Wrap(const nx::TFrame &inner) override { return XorWrap(inner); }
};

TEST(SecuredHook, WrappedConnectionAfterRoutingLogin) {
  std::atomic<bool> wrapped{false};
  std::atomic<int> keyAnswers{0};
  FakeServer server([&](FakeServer &s, const nx::TFrame &outer) {
    if (!wrapped.load()) {
      const auto login = nx::TLoginRequest::Decode(outer.Body);
      EXPECT_EQ(login.UserName, QStringLiteral("SecuredUserUQ"));
      nx::TFrameHeader header = outer.Header;
      header.Kind = nx::TMessageKind::Reply;
      header.SessionId = 0;  // a routing login opens no session
      s.Send(header, nx::EncodeLoginReply(nx::kProtocolVersion));
      wrapped.store(true);
      return;
    }
    if (outer.Header.MessageId == 0xFFFE) {  // the client's direct answer, not wrapped
      keyAnswers.fetch_add(1);
      return;
    }
    QList<nx::TFrame> inner;
    ASSERT_TRUE(XorUnwrap(outer, inner));
    const nx::TFrame &frame = inner.first();
    nx::TFrame reply;
    reply.Header = frame.Header;
    reply.Header.Kind = nx::TMessageKind::Reply;
    if (frame.Header.MessageId == nx::msg::Login) {
      reply.Header.SessionId = 9;
      reply.Body = nx::EncodeLoginReply(nx::kProtocolVersion);
      // Ask for a key before answering: the client wrapper must answer it directly.
      nx::TFrame key;
      key.Header.MessageId = 0xFFFD;
      key.Header.Kind = nx::TMessageKind::Push;
      s.SendRaw(nx::EncodeFrame(XorWrap(key)));
    } else {
      reply.Body = frame.Body;
    }
    s.SendRaw(nx::EncodeFrame(XorWrap(reply)));
  });
  TnxWinsockTransport t;
  t.SetHeartbeatInterval(0);
  t.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
  t.Open();
  uint32_t version = 0, routing = 99;
  ASSERT_EQ(t.EstablishConnection(0, QStringLiteral("SecuredUserUQ"), QStringLiteral("XOR"), 5000, 47505,
                                  version, routing),
            0);
  EXPECT_EQ(routing, 0u);
  t.InstallFrameWrapper(0, std::make_shared<XorWrapper>());
  nx::TLoginRequest login;
  login.UserName = QStringLiteral("user");
  const nx::TFrame reply = t.RequestFrame(0, nx::msg::Login, login.Encode(), 5000);
  ASSERT_EQ(reply.Header.SessionId, 9u);
  t.RenameSession(0, 9);
  EXPECT_EQ(t.Request(9, kEcho, QByteArray("inside"), 5000), QByteArray("inside"));
  EXPECT_TRUE(WaitFor([&] { return keyAnswers.load() == 1; }));
  EXPECT_THROW(t.Request(0, kEcho, QByteArray(), 1000), EnxBaseException);  // no longer filed under 0
  EXPECT_THROW(t.RenameSession(0, 10), EnxBaseException);
}

}  // namespace

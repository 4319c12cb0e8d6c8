// A minimal blocking client of the wire protocol for the server tests.
#include "TestClient.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QNetworkProxy>
#include <QTcpSocket>

#include "TestSupport.h"

TTestClient::TTestClient() = default;
TTestClient::~TTestClient() = default;

bool TTestClient::ConnectTcp(quint16 port, const QHostAddress &from) {
  auto socket = std::make_unique<QTcpSocket>();
  // Straight to the server on loopback: no proxy the system names is asked (nor its lookup thread run).
  socket->setProxy(QNetworkProxy::NoProxy);
  if (!from.isNull() && !socket->bind(from)) return false;
  socket->connectToHost(QHostAddress::LocalHost, port);
  if (!socket->waitForConnected(10000)) return false;
  FSocket = std::move(socket);
  return true;
}

bool TTestClient::ConnectLocal(const QString &path) {
  auto socket = std::make_unique<QLocalSocket>();
  socket->connectToServer(path);
  if (!socket->waitForConnected(10000)) return false;
  FSocket = std::move(socket);
  return true;
}

void TTestClient::SendRaw(const QByteArray &bytes) {
  FSocket->write(bytes);
  if (auto *tcp = qobject_cast<QTcpSocket *>(FSocket.get())) tcp->waitForBytesWritten(10000);
  if (auto *local = qobject_cast<QLocalSocket *>(FSocket.get())) local->waitForBytesWritten(10000);
}

std::optional<nx::TFrame> TTestClient::ReadFrame(int timeoutMs) {
  for (;;) {
    nx::TFrame f;
    const auto r = FReader.Next(f);
    if (r == nx::TFrameReader::TResult::Frame) return f;
    if (r == nx::TFrameReader::TResult::Error) return std::nullopt;
    if (FSocket->bytesAvailable() == 0 && !FSocket->waitForReadyRead(timeoutMs)) return std::nullopt;
    FReader.Feed(FSocket->readAll());
  }
}

bool TTestClient::WaitClosed(int timeoutMs) {
  for (;;) {
    if (auto *tcp = qobject_cast<QTcpSocket *>(FSocket.get());
        tcp && tcp->state() == QAbstractSocket::UnconnectedState)
      return true;
    if (auto *local = qobject_cast<QLocalSocket *>(FSocket.get());
        local && local->state() == QLocalSocket::UnconnectedState)
      return true;
    if (!FSocket->waitForReadyRead(timeoutMs)) {
      if (auto *tcp = qobject_cast<QTcpSocket *>(FSocket.get()))
        return tcp->state() == QAbstractSocket::UnconnectedState;
      if (auto *local = qobject_cast<QLocalSocket *>(FSocket.get()))
        return local->state() == QLocalSocket::UnconnectedState;
      return false;
    }
    FSocket->readAll();
  }
}

nx::TFrame TTestClient::Request(uint32_t messageId, const QByteArray &body) {
  const uint32_t no = FNextRequest++;
  SendRaw(nx::EncodeFrame(nx::TFrameHeader{0, messageId, FSession, no, 0, nx::TMessageKind::Request}, body));
  for (;;) {
    auto f = ReadFrame();
    if (!f) throw nx::EProtocolError(nx::err::CommunicationLost, QStringLiteral("Connection lost"));
    if (f->Header.Kind == nx::TMessageKind::Push) {
      Pushes.append(*f);
      continue;
    }
    if (f->Header.RequestNo == no) return *f;
  }
}

QByteArray TTestClient::Call(uint32_t messageId, const QByteArray &body) {
  const nx::TFrame f = Request(messageId, body);
  if (f.Header.ErrorCode != 0) {
    const QString text = nx::DecodeTextBody(f.Body);
    throw nx::EProtocolError(f.Header.ErrorCode, text);
  }
  return f.Body;
}

void TTestClient::Post(uint32_t messageId, const QByteArray &body) {
  SendRaw(nx::EncodeFrame(nx::TFrameHeader{0, messageId, FSession, 0, 0, nx::TMessageKind::Post}, body));
}

int32_t TTestClient::Login(const QString &user, const QString &password, int32_t version) {
  const nx::TFrame f = Request(nx::msg::Login, nx::TLoginRequest{user, password, version, 0}.Encode());
  if (f.Header.ErrorCode != 0) return f.Header.ErrorCode;
  EXPECT_EQ(nx::DecodeLoginReply(f.Body), nx::kProtocolVersion);
  FSession = f.Header.SessionId;
  return 0;
}

nx::TSqlExecuteReply TTestClient::Sql(const QString &alias, const QString &sql, bool live) {
  return nx::TSqlExecuteReply::Decode(
      Call(nx::msg::SqlExecute, nx::TSqlExecuteRequest{alias, sql, live}.Encode()));
}

QList<nx::TRow> TTestClient::FetchAll(const nx::TCursorDescription &cursor) {
  QList<nx::TRow> rows = cursor.Rows;
  while (rows.size() < cursor.RecordCount) {
    const auto more = nx::DecodeRowsBody(
        Call(nx::msg::CursorFetch,
             nx::TCursorFetchRequest{cursor.CursorId, static_cast<int32_t>(rows.size()), 1000}.Encode()),
        static_cast<int>(cursor.Columns.size()));
    if (more.isEmpty()) break;
    rows += more;
  }
  return rows;
}

QList<nx::TRow> TTestClient::Rows(const QString &alias, const QString &sql) {
  const nx::TSqlExecuteReply reply = Sql(alias, sql);
  if (!reply.HasResult) return {};
  const QList<nx::TRow> rows = FetchAll(reply.Cursor);
  Post(nx::msg::CursorClose, nx::EncodeInt32Body(reply.Cursor.CursorId));
  return rows;
}

bool TTestClient::WaitPush(int timeoutMs) {
  if (!Pushes.isEmpty()) return true;
  auto f = ReadFrame(timeoutMs);
  if (!f) return false;
  if (f->Header.Kind == nx::TMessageKind::Push) Pushes.append(*f);
  return !Pushes.isEmpty();
}

void ExpectRefused(TTestClient &client, const QList<TRefusedRequest> &requests) {
  for (const TRefusedRequest &r : requests) {
    const nx::TFrame f = client.Request(r.id, r.body);
    if (r.code != 0) {
      EXPECT_EQ(f.Header.ErrorCode, r.code) << r.name;
    } else {
      EXPECT_NE(f.Header.ErrorCode, 0) << r.name;
    }
    if (f.Header.ErrorCode != 0) {
      EXPECT_TRUE(nx::DecodeTextBody(f.Body).contains(QString::number(f.Header.ErrorCode))) << r.name;
    }
  }
}

namespace {
TLogCapture *&CurrentLogCapture() {
  static TLogCapture *current = nullptr;
  return current;
}
}  // namespace

TLogCapture::TLogCapture() {
  CurrentLogCapture() = this;
  FPrevious = qInstallMessageHandler(&TLogCapture::Handle);
}

TLogCapture::~TLogCapture() {
  qInstallMessageHandler(FPrevious);
  CurrentLogCapture() = nullptr;
}

QString TLogCapture::WaitFor(const QStringList &parts, int timeoutMs) {
  std::unique_lock lock(FMutex);
  QString found;
  FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (const QString &line : FLines) {
      bool all = true;
      for (const QString &part : parts) all = all && line.contains(part);
      if (all) found = line;
    }
    return !found.isEmpty();
  });
  return found;
}

void TLogCapture::Handle(QtMsgType, const QMessageLogContext &, const QString &message) {
  TLogCapture *self = CurrentLogCapture();
  if (!self) return;
  {
    std::lock_guard lock(self->FMutex);
    self->FLines << message;
  }
  self->FChanged.notify_all();
}

bool LoginSucceedsWithin(quint16 port, int timeoutMs, const QHostAddress &from) {
  QElapsedTimer clock;
  clock.start();
  do {
    TTestClient client;
    try {
      if (client.ConnectTcp(port, from) && client.Login() == 0 &&
          client.Rows(QStringLiteral("SYS"), QStringLiteral("SELECT 1")).size() == 1)
        return true;
    } catch (const nx::EProtocolError &) {
      // closed before it was answered: a limit still held
    }
  } while (clock.elapsed() < timeoutMs);
  return false;
}

TServerSettings TestServerSettings(const QString &name) {
  TServerSettings s;
  s.Name = name;
  s.ListenAddress = QStringLiteral("127.0.0.1");
  s.Port = 0;
  s.LocalSocket = true;
  s.Discovery = false;
  s.DiscoveryAddress = QStringLiteral("127.255.255.255");
  s.DiscoveryPort = 0;
  s.DataFolder = testsupport::MakeTempFolder(QStringLiteral("data"));
  s.UserName = QStringLiteral("tester");
  s.Password = QStringLiteral("secret");
  s.IdleTimeoutSeconds = 0;
  // Tests of other things neither race the time to log in nor wait after their refused logins.
  s.LoginTimeoutMs = 600000;
  s.FailedLoginDelayMs = 0;
  return s;
}

void ServerFixture::SetUp() {
  TServerSettings settings = TestServerSettings();
  Configure(settings);
  Server = std::make_unique<TZeltDBServer>(settings);
  QString error;
  ASSERT_TRUE(Server->Start(error)) << error.toStdString();
}

void ServerFixture::TearDown() {
  if (Server) Server->Stop();
}

std::unique_ptr<TTestClient> ServerFixture::Connect() {
  auto client = std::make_unique<TTestClient>();
  EXPECT_TRUE(client->ConnectTcp(Server->TcpPort()));
  EXPECT_EQ(client->Login(), 0);
  return client;
}

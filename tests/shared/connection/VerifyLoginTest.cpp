// Logins verified by the pass-through proxy, in memory with a scripted login processing: what the
// processing is given, which answer is captured, and that the capture never outlasts the verification
// or reaches replies of other threads. The server's own processing is tested in tests/server.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "connection/uqSecuredTransport.h"
#include "connection/uqSecuredTransportManager.h"
#include "connection/uqTransportSelector.h"
#include "nxprotocol/nxMessages.h"

namespace {

constexpr auto kVersion = static_cast<int32_t>(nx::kProtocolVersion);

nx::TFrame Answer(const nx::TFrame &login, int32_t code) {
  nx::TFrame reply;
  reply.Header = login.Header;
  reply.Header.Kind = nx::TMessageKind::Reply;
  reply.Header.ErrorCode = code;
  reply.Body = code == 0 ? nx::EncodeLoginReply(nx::kProtocolVersion)
                         : nx::EncodeTextBody(nx::MakeErrorText(code, QStringLiteral("refused")));
  reply.Header.BodyLength = static_cast<uint32_t>(reply.Body.size());
  return reply;
}

TEST(VerifyLogin, TheProcessingGetsTheLoginAndItsAnswerIsTheResult) {
  TuqUnsecuredConnectionProxy proxy(nxstmServer);
  for (const int32_t code : {0, nx::err::UnknownUser, nx::err::ProtocolVersion, nx::err::ServerBusy}) {
    QList<nx::TFrame> seen;
    proxy.SetLoginProcessor([&seen, code](const nx::TFrame &login) {
      seen.append(login);
      return Answer(login, code);
    });
    EXPECT_EQ(proxy.VerifyLogin(QStringLiteral("anna"), QStringLiteral("pa\u00dfwort"), kVersion, 7), code);
    ASSERT_EQ(seen.size(), 1) << code;
    const nx::TFrameHeader &h = seen[0].Header;
    EXPECT_EQ(h.MessageId, nx::msg::Login);
    EXPECT_EQ(h.Kind, nx::TMessageKind::Request);
    EXPECT_EQ(h.RequestNo, 0u);  // a number no client uses
    EXPECT_EQ(h.BodyLength, static_cast<uint32_t>(seen[0].Body.size()));
    const nx::TLoginRequest login = nx::TLoginRequest::Decode(seen[0].Body);
    EXPECT_EQ(login.UserName, QStringLiteral("anna"));
    EXPECT_EQ(login.Password, QStringLiteral("pa\u00dfwort"));
    EXPECT_EQ(login.ProtocolVersion, kVersion);
    EXPECT_EQ(login.ClientFlags, 7);
    EXPECT_FALSE(proxy.Capturing());
  }
}

TEST(VerifyLogin, WithoutTheServersProcessingNothingIsVerified) {
  bool called = false;
  const auto accept = [&called](const nx::TFrame &login) {
    called = true;
    return Answer(login, 0);
  };
  TuqUnsecuredConnectionProxy client(nxstmClient);
  TuqUnsecuredConnectionProxy notInstalled(nxstmServer);
  TuqUnsecuredConnectionProxy ended(nxstmServer);
  ended.SetLoginProcessor(accept);
  ended.SetLoginProcessor(nullptr);
  // The selector answers every probe login itself: that is no check of an account.
  TuqSecuredCommandHandler handler;
  TuqTransportSelector selector;
  selector.SetMode(nxstmServer);
  selector.SetSelectorCommandHandler(&handler);
  auto probe = std::dynamic_pointer_cast<TuqUnsecuredConnectionProxy>(selector.CreateProxy());
  ASSERT_NE(probe, nullptr);
  probe->SetLoginProcessor(accept);

  const struct {
    const char *name;
    TuqUnsecuredConnectionProxy &proxy;
  } cases[] = {{"client", client}, {"not installed", notInstalled}, {"ended", ended}, {"selector", *probe}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.proxy.VerifyLogin(QStringLiteral("tester"), QStringLiteral("secret"), kVersion, 0),
              nx::err::InvalidParameter)
        << c.name;
    EXPECT_FALSE(c.proxy.Capturing()) << c.name;
  }
  EXPECT_FALSE(called);
}

TEST(VerifyLogin, AnExceptionEndsTheCapture) {
  TuqUnsecuredConnectionProxy proxy(nxstmServer);
  proxy.SetLoginProcessor(
      [](const nx::TFrame &) -> nx::TFrame { throw std::runtime_error("database gone"); });
  EXPECT_THROW(proxy.VerifyLogin(QStringLiteral("tester"), QStringLiteral("secret"), kVersion, 0),
               std::runtime_error);
  EXPECT_FALSE(proxy.Capturing());

  // The connection's next reply goes out as it is, not into a capture.
  nx::TFrame reply;
  reply.Header = nx::TFrameHeader{0, nx::msg::SqlExecute, 4, 9, nx::err::SqlError, nx::TMessageKind::Reply};
  reply.Body = nx::EncodeTextBody(QStringLiteral("no such table [12001]"));
  const nx::TFrame sent = proxy.Reply(reply);
  EXPECT_EQ(sent.Header.ErrorCode, nx::err::SqlError);
  EXPECT_EQ(sent.Header.RequestNo, 9u);
  EXPECT_EQ(sent.Body, reply.Body);

  // And the next verification starts afresh.
  proxy.SetLoginProcessor([](const nx::TFrame &login) { return Answer(login, nx::err::UnknownUser); });
  EXPECT_EQ(proxy.VerifyLogin(QStringLiteral("tester"), QStringLiteral("wrong"), kVersion, 0),
            nx::err::UnknownUser);
}

TEST(VerifyLogin, RepliesOfOtherThreadsPassWhileAVerificationRuns) {
  TuqUnsecuredConnectionProxy proxy(nxstmServer);
  std::promise<void> entered;
  std::promise<nx::TFrame> connectionReply;
  std::future<nx::TFrame> replied = connectionReply.get_future();
  // The processing waits inside the verification until the connection's thread has sent a reply.
  proxy.SetLoginProcessor([&](const nx::TFrame &login) {
    entered.set_value();
    if (replied.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      throw std::runtime_error("the connection's thread did not reply");
    return Answer(login, 0);
  });
  nx::TFrame reply;
  reply.Header = nx::TFrameHeader{0, nx::msg::SqlExecute, 4, 9, nx::err::SqlError, nx::TMessageKind::Reply};
  reply.Body = nx::EncodeTextBody(QStringLiteral("no such table [12001]"));
  bool capturingMeanwhile = false;
  std::thread connection([&] {
    if (entered.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      connectionReply.set_value(nx::TFrame());
      return;
    }
    capturingMeanwhile = proxy.Capturing();
    connectionReply.set_value(proxy.Reply(reply));
  });
  const int32_t result = proxy.VerifyLogin(QStringLiteral("tester"), QStringLiteral("secret"), kVersion, 0);
  connection.join();
  EXPECT_TRUE(capturingMeanwhile);
  EXPECT_EQ(result, 0);  // the other thread's 12001 was not taken for the login's answer
  const nx::TFrame sent = replied.get();
  EXPECT_EQ(sent.Header.ErrorCode, nx::err::SqlError);
  EXPECT_EQ(sent.Header.RequestNo, 9u);
  EXPECT_EQ(sent.Body, reply.Body);
}

}  // namespace

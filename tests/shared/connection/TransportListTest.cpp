// The secured transport list: item scanner, parsing, the server's answer, the factory, the names of
// transport objects, the wiring of a new transport, the login override and the selector's reply handling.
#include <gtest/gtest.h>

#include <cstring>

#include "DBTools/KTnxDBTools.h"
#include "connection/uqSecuredSettings.h"
#include "connection/uqSecuredTransportManager.h"
#include "connection/uqTransportLoginOverride.h"
#include "connection/uqTransportSelector.h"
#include "nxprotocol/nxMessages.h"
#include "nxsecured/nxAesSecuredTransport.h"

namespace {

QStringList Items(const QString &text) {
  QStringList names;
  const auto *chars = reinterpret_cast<const char16_t *>(text.utf16());
  int pos = 0, start = 0, length = 0;
  while (NextListItem(chars, pos, start, length)) names << text.mid(start + 1, length - 2);
  return names;
}

TEST(TransportList, ItemScanner) {
  const struct {
    QString text;
    QStringList names;
  } cases[] = {
      {kSecuredTransportPreference, {"AES256", "AES", "UQ2", "UQ1", "BF", "UU"}},
      {"x+A;;+B;", {"A", "B"}},
      {"+A;+B", {"A"}},  // the last item lacks its semicolon
      {"+A+B;", {"A+B"}},
      {"", {}},
      {"+;", {""}},
  };
  for (const auto &c : cases) EXPECT_EQ(Items(c.text), c.names) << c.text.toStdString();
  int pos = 0, start = 0, length = 0;
  EXPECT_FALSE(NextListItem(nullptr, pos, start, length));
  pos = 0;
  ASSERT_TRUE(NextListItem(u"ab+UQ1;", pos, start, length));
  EXPECT_EQ(start, 2);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(pos, 7);
}

void AddEvent(void *object, TuqSecuredTransportDescriptor &d, int32_t extra) {
  auto *seen = static_cast<QStringList *>(object);
  *seen << QStringLiteral("%1/%2/%3").arg(d.Name).arg(d.Index).arg(extra);
  d.FetchServerKey = IsAesTransportName(d);
}

TEST(TransportList, ParseNumbersTheDescriptorsInListOrder) {
  TuqSecuredTransportManager manager;
  QStringList seen;
  manager.SetOnAddDescriptor(AddEvent, &seen, 42);
  manager.Parse(kSecuredTransportPreference);
  ASSERT_EQ(manager.Descriptors().size(), 6u);
  EXPECT_EQ(manager.Order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(seen.first(), QStringLiteral("AES256/0/42"));
  EXPECT_EQ(seen.last(), QStringLiteral("UU/5/42"));
  EXPECT_TRUE(manager.Descriptors()[1].FetchServerKey);
  EXPECT_FALSE(manager.Descriptors()[2].FetchServerKey);
  for (int i = 0; i < 6; ++i) {
    const TuqSecuredTransportDescriptor *d = manager.Next();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Index, i);
    EXPECT_TRUE(d->Enabled);
    EXPECT_EQ(d->ServerRank, -1);
  }
  EXPECT_EQ(manager.Next(), nullptr);
}

TEST(TransportList, ServerAnswerDecidesOrderAndEligibility) {
  const struct {
    const char *name;
    QString server;
    bool useServerOrder;
    QStringList order;
  } cases[] = {
      {"server order", "+UQ1;+AES256;", true, {"UQ1", "AES256"}},
      {"client order", "+UQ1;+AES256;", false, {"AES256", "UQ1"}},
      {"unknown names add nothing", "+ZZ;+BF;", true, {"BF"}},
      {"a name listed twice comes twice", "+UU;+UU;", true, {"UU", "UU"}},
      {"empty answer disables all", "", true, {}},
  };
  for (const auto &c : cases) {
    TuqSecuredTransportManager manager;
    manager.Parse(kSecuredTransportPreference);
    manager.ApplyServerList(c.server, c.useServerOrder);
    QStringList order;
    while (const TuqSecuredTransportDescriptor *d = manager.Next()) order << d->Name;
    EXPECT_EQ(order, c.order) << c.name;
    for (const auto &d : manager.Descriptors())
      EXPECT_EQ(d.Enabled, d.ServerRank >= 0) << c.name << " " << d.Name.toStdString();
  }
  TuqSecuredTransportManager manager;
  manager.Parse(kSecuredTransportPreference);
  manager.ApplyServerList(QStringLiteral("+UQ1;+AES256;"), true);
  EXPECT_EQ(manager.Descriptors()[3].ServerRank, 0);
  EXPECT_EQ(manager.Descriptors()[0].ServerRank, 1);
  EXPECT_EQ(manager.FetchServerKeys(nullptr, 100), 11276);
}

// The key pair drawn ahead for a connect is the one of the first Diffie-Hellman method the list names: the
// next agreement on that method's group takes it.
TEST(TransportList, TheFirstDiffieHellmanMethodsKeyPairIsDrawnAhead) {
  struct Case {
    const char *List;
    const char *Group;  // the group drawn ahead for, none when the list names no such method
  };
  const Case cases[] = {{"+AES256;+AES;+UQ2;+UQ1;+BF;+UU;", "ffdhe8192"},
                        {"+UQ2;+AES;+AES256;", "ffdhe2048"},
                        {"+UQ1;+UQ2;+BF;+UU;", nullptr},
                        {"", nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.List);
    EXPECT_EQ(StartKeyPairAheadFor(QString::fromLatin1(c.List)), c.Group != nullptr);
    for (const char *group : {"ffdhe2048", "ffdhe8192"}) {
      TnxDHKeyAgreement agreement(group);
      EXPECT_EQ(agreement.GenerateKeyPair(), c.Group && std::strcmp(c.Group, group) == 0) << group;
    }
  }
}

TEST(TransportFactory, NamesCreateTheirTransports) {
  const struct {
    QString name;
    QString reportedName;
    bool secured;
  } cases[] = {
      {"UQ1", "UQ1", true},
      {"UQ2", "UQ2", true},
      {"AES", "AES", true},
      {"AES256", "AES256", true},
      {"BF", "BF", true},
      {"UU", "UU", false},
      {"Selector", "Selector", false},
  };
  for (const auto &c : cases) {
    std::unique_ptr<TnxBaseSecuredTransport> transport;
    CreateSecuredTransport(transport, c.name);
    ASSERT_TRUE(transport) << c.name.toStdString();
    EXPECT_EQ(transport->Name(), QStringLiteral("SecuredTransport") + c.name + QStringLiteral("_instance"));
    EXPECT_TRUE(qobject_cast<TnxProxySecuredTransport *>(transport.get())->Enabled());
    EXPECT_EQ(transport->Owner(), nullptr);
    QString name;
    bool secured = !c.secured;
    GetSecuredTransportName(name, transport.get(), &secured);
    EXPECT_EQ(name, c.reportedName);
    EXPECT_EQ(secured, c.secured) << c.name.toStdString();
  }
  std::unique_ptr<TnxBaseSecuredTransport> transport;
  CreateSecuredTransport(transport, QStringLiteral("UQ1"));
  CreateSecuredTransport(transport, QStringLiteral("uq1"));  // case matters; the old one is freed
  EXPECT_FALSE(transport);

  QString name;
  bool secured = true;
  GetSecuredTransportName(name, nullptr, &secured);
  EXPECT_EQ(name, QStringLiteral("none"));
  EXPECT_FALSE(secured);
  TnxWinsockTransport bare;
  GetSecuredTransportName(name, &bare, &secured);
  EXPECT_EQ(name, QStringLiteral("UU"));
  EXPECT_FALSE(secured);
  TnxBaseSecuredTransport foreign;
  GetSecuredTransportName(name, &foreign);
  EXPECT_EQ(name, QStringLiteral("unknown"));

  CreateSecuredTransport(transport, QStringLiteral("BF"));
  EXPECT_EQ(qobject_cast<TnxBlowfishRC4SecuredTransport *>(transport.get())->Key(), SecuredSecrets().BFKey);
  CreateSecuredTransport(transport, QStringLiteral("AES"));
  auto *aes = qobject_cast<TnxBaseDHSecuredTransport *>(transport.get());
  EXPECT_EQ(aes->PKIMode(), 0);
  EXPECT_EQ(aes->PadPayloadToLength(), 0);
}

TEST(InitSecureTransport, WiresTheTransportToBaseOverrideAndHandlers) {
  TuqWinsockTransportWithOverride base;
  TnxSimpleCommandHandler plain;
  TnxSecuredCommandHandler secure;
  std::unique_ptr<TnxBaseSecuredTransport> transport;
  TuqSecuredTransportDescriptor d;

  d.Name = QStringLiteral("UQ2");
  ASSERT_TRUE(InitSecureTransport(transport, &d, &base, &secure, &plain, 4321));
  EXPECT_EQ(base.CommandHandler(), &secure);
  EXPECT_EQ(secure.SecuredTransport(), transport.get());
  EXPECT_EQ(transport->Transport(), &base);
  EXPECT_EQ(transport->CommandHandler(), &plain);
  EXPECT_EQ(qobject_cast<TuqSecuredTransport *>(transport.get())->KeyExchangeTimeout(), 4321);
  EXPECT_TRUE(base.LoginOverride().Active);
  EXPECT_EQ(base.LoginOverride().UserName, QStringLiteral("SecuredUserUQ"));
  EXPECT_EQ(base.LoginOverride().Password, QStringLiteral("UQ2"));

  d.Name = QStringLiteral("Selector");
  ASSERT_TRUE(InitSecureTransport(transport, &d, &base, &secure, &plain, 777));
  EXPECT_EQ(qobject_cast<TuqTransportSelector *>(transport.get())->RequestTimeout(), 777);

  // "UU": the session goes on the base transport, with the plain handler and no override.
  d.Name = QStringLiteral("UU");
  EXPECT_FALSE(InitSecureTransport(transport, &d, &base, &secure, &plain, 1000));
  EXPECT_FALSE(base.LoginOverride().Active);
  EXPECT_EQ(base.CommandHandler(), &plain);
  EXPECT_EQ(secure.SecuredTransport(), nullptr);

  // Freeing a transport clears the handler's reference to it.
  d.Name = QStringLiteral("UQ1");
  ASSERT_TRUE(InitSecureTransport(transport, &d, &base, &secure, &plain, 1000));
  transport.reset();
  EXPECT_EQ(secure.SecuredTransport(), nullptr);

  const struct {
    const char *name;
    TnxBaseTransport *base;
    const char *message;
  } failures[] = {
      {"XYZ", &base, "failed to initialize secure transport"},
      {"AES", nullptr, "incompatible base transport"},
      {"XYZ", nullptr, "incompatible base transport"},
  };
  TnxWinsockTransport bare;
  for (const auto &f : failures) {
    d.Name = QLatin1String(f.name);
    try {
      InitSecureTransport(transport, &d, f.base ? f.base : &bare, &secure, &plain, 1000);
      ADD_FAILURE() << f.name;
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), QLatin1String(f.message)) << f.name;
    }
  }
}

TEST(InitSecureTransport, DescriptorKeysReachDiffieHellmanTransports) {
  TuqSecuredTransportDescriptor d;
  d.RemotePublicKey = QStringLiteral("cmVtb3Rl");
  EXPECT_FALSE(ApplyDescriptorKeys(nullptr, &d));
  TnxDiffieHellman2048WithAesGcmSecuredTransport aes;
  EXPECT_TRUE(ApplyDescriptorKeys(&aes, nullptr));
  EXPECT_TRUE(ApplyDescriptorKeys(&aes, &d));
  EXPECT_EQ(aes.RemotePublicKey(), d.RemotePublicKey);
  TnxDiffieHellman2048WithAesGcmSecuredTransport server;
  server.SetMode(nxstmServer);
  ApplyDescriptorKeys(&server, &d);
  EXPECT_EQ(server.PublicKey(), d.RemotePublicKey);
  EXPECT_TRUE(server.RemotePublicKey().isEmpty());
  TuqSecuredTransport own;
  EXPECT_TRUE(ApplyDescriptorKeys(&own, &d));
}

TEST(LoginOverride, SwapsOnlyTheSentinelPair) {
  const QString sentinel = QStringLiteral("TurmFalkeWinter");
  const QString user = QStringLiteral("SecuredUser");
  const struct {
    const char *name;
    bool active;
    QString userName, password;
    QString sentUser, sentPassword;
  } cases[] = {
      {"inactive", false, user, sentinel, user, sentinel},
      {"other user", true, QStringLiteral("ZeltClient"), sentinel, QStringLiteral("ZeltClient"), sentinel},
      {"other password", true, user, QStringLiteral("x"), user, QStringLiteral("x")},
      {"letter case", true, QStringLiteral("secureduser"), sentinel, QStringLiteral("secureduser"), sentinel},
      {"sentinel pair", true, user, sentinel, QStringLiteral("SecuredUserUQ"), QStringLiteral("UQ1")},
  };
  for (const auto &c : cases) {
    TuqTransportLoginOverride o;
    o.Set(QStringLiteral("UQ1"));
    if (!c.active) o.Clear();
    QString u = c.userName, p = c.password;
    o.Apply(u, p);
    EXPECT_EQ(u, c.sentUser) << c.name;
    EXPECT_EQ(p, c.sentPassword) << c.name;
  }
  TuqTransportLoginOverride o;
  o.Set(QStringLiteral("UQ1"));
  o.Clear();
  o.Set(QStringLiteral("AES"));
  QString u = user, p = sentinel;
  o.Apply(u, p);
  EXPECT_EQ(p, QStringLiteral("AES"));
  TnxNamedPipeTransport pipe;
  TuqNamedPipeTransportWithOverride pipeWithOverride;
  EXPECT_EQ(FindLoginOverride(&pipe), nullptr);
  EXPECT_EQ(FindLoginOverride(&pipeWithOverride), &pipeWithOverride.LoginOverride());
}

TEST(TransportSelector, ReplyCallbackWritesOnlyWhatItMay) {
  TuqTransportSelector selector;
  TuqTransportSelectorBufferWrapper wrapper(selector.Obfuscator());
  wrapper.WrapString(QStringLiteral("+UQ1;"), 0, 0);
  const QByteArray wrapped = wrapper.Output();
  const QByteArray raw = uqwrap::TextToUtf16(QStringLiteral("KEY"));
  const struct {
    const char *name;
    uint32_t id;
    int32_t error;
    QByteArray data;
    QString result;
  } cases[] = {
      {"wrapped list", 0xFFFD, 0, wrapped, "+UQ1;"},  {"wrapped key", 0xFFFC, 0, wrapped, "+UQ1;"},
      {"raw key text", 0xFFFC, 0, raw, "KEY"},        {"raw list ignored", 0xFFFD, 0, raw, "old"},
      {"error 11114", 0xFFFD, 11114, wrapped, "old"}, {"other message", 0xFFFF, 0, wrapped, "old"},
      {"one byte", 0xFFFC, 0, raw.left(1), "old"},
  };
  for (const auto &c : cases) {
    QString target = QStringLiteral("old");
    TuqTransportSelector::ApplyReply(selector.Obfuscator(), c.id, c.error, c.data, target);
    EXPECT_EQ(target, c.result) << c.name;
    selector.HandleReply(c.id, c.error, c.data);  // no request runs: there is no target to write into
  }
  // A selector that never connected only closes.
  EXPECT_NO_THROW(selector.CloseProbe());
  EXPECT_EQ(selector.Session(), 0u);
  QString text = QStringLiteral("x");
  EXPECT_EQ(selector.Query(QStringLiteral("AES"), text, 100), 11276);
  EXPECT_TRUE(text.isEmpty());
}

TEST(TransportSelector, ServerHalfAnswersEachQuestion) {
  TuqSecuredCommandHandler handler;
  ASSERT_TRUE(handler.AddMethod(QStringLiteral("AES")));
  ASSERT_TRUE(handler.AddMethod(QStringLiteral("UQ1")));
  ASSERT_TRUE(handler.AddMethod(QStringLiteral("Selector")));
  EXPECT_FALSE(handler.AddMethod(QStringLiteral("XYZ")));
  EXPECT_EQ(handler.TransportList(), QStringLiteral("+AES;+UQ1;"));
  const QString aesKey = handler.PublicKey(QStringLiteral("AES"));
  EXPECT_FALSE(aesKey.isEmpty());
  auto *selector = qobject_cast<TuqTransportSelector *>(handler.Method(QStringLiteral("Selector")));
  ASSERT_NE(selector, nullptr);
  TuqTransportSelector bare;
  bare.SetMode(nxstmServer);

  const auto envelope = [&](const QString &text) {
    TuqTransportSelectorBufferWrapper w(selector->Obfuscator());
    w.WrapString(text, 0, 0);
    return w.Output();
  };
  const auto request = [](nx::TMessageKind kind, uint32_t id, const QByteArray &body) {
    nx::TFrame f;
    f.Header.Kind = kind;
    f.Header.MessageId = id;
    f.Header.RequestNo = 3;
    f.Body = body;
    return f;
  };
  using K = nx::TMessageKind;
  const struct {
    const char *name;
    TuqTransportSelector *server;
    nx::TFrame question;
    int32_t error;
    QString answer;  // the answer's text, unwrapped when it is an envelope
  } cases[] = {
      {"list", selector, request(K::Request, 0xFFFD, envelope("+Selector;")), 0, "+AES;+UQ1;"},
      {"list, plain question", selector, request(K::Request, 0xFFFD, uqwrap::TextToUtf16("hi")), 0,
       "+AES;+UQ1;"},
      {"list, wrong question", selector, request(K::Request, 0xFFFD, envelope("+Other;")), 9986, ""},
      {"key", selector, request(K::Request, 0xFFFC, envelope("AES")), 0, aesKey},
      {"key of a method without one", selector, request(K::Request, 0xFFFC, envelope("UQ1")), 0, ""},
      {"key, plain question", selector, request(K::Request, 0xFFFC, uqwrap::TextToUtf16("AES")), 9986, ""},
      {"other request", selector, request(K::Request, 20, QByteArray()), 9986, ""},
      {"no handler: list", &bare, request(K::Request, 0xFFFD, envelope("+Selector;")), 11114, ""},
      {"no handler: key", &bare, request(K::Request, 0xFFFC, envelope("AES")), 11114, ""},
      {"no handler: login", &bare, request(K::Request, 0, QByteArray()), 11114, ""},
  };
  for (const auto &c : cases) {
    auto proxy = c.server->CreateProxy();
    QList<nx::TFrame> inner, direct;
    ASSERT_TRUE(proxy->Unwrap(c.question, inner, direct)) << c.name;
    EXPECT_TRUE(inner.isEmpty()) << c.name;
    ASSERT_EQ(direct.size(), 1) << c.name;
    const nx::TFrame &answer = direct[0];
    EXPECT_EQ(answer.Header.Kind, K::Reply) << c.name;
    EXPECT_EQ(answer.Header.RequestNo, 3u) << c.name;
    EXPECT_EQ(answer.Header.ErrorCode, c.error) << c.name;
    if (c.error != 0) continue;
    // A plain question gets a plain answer; the others come in an envelope.
    QByteArray body = answer.Body;
    TuqTransportSelectorBufferWrapper reader(selector->Obfuscator());
    const bool wrapped = reader.UnwrapString(body);
    EXPECT_EQ(wrapped, !QByteArray(c.name).contains("plain")) << c.name;
    EXPECT_EQ(wrapped ? reader.GetText() : uqwrap::Utf16ToText(answer.Body), c.answer) << c.name;
  }
  // The probe's login opens no session: the version bytes and a probe number; a Terminate post ends it.
  auto proxy = selector->CreateProxy();
  QList<nx::TFrame> inner, direct;
  ASSERT_TRUE(proxy->Unwrap(request(K::Request, 0, QByteArray()), inner, direct));
  ASSERT_EQ(direct.size(), 1);
  EXPECT_EQ(nx::DecodeLoginReply(direct[0].Body), nx::kProtocolVersion);
  EXPECT_NE(direct[0].Header.SessionId, 0u);
  ASSERT_TRUE(proxy->Unwrap(request(K::Post, nx::msg::Terminate, QByteArray()), inner, direct));
  ASSERT_EQ(inner.size(), 1);
  EXPECT_EQ(inner[0].Header.MessageId, nx::msg::Terminate);
}

TEST(TransportAccessors, ServerNameOfTheBaseTransport) {
  TuqWinsockTransportWithOverride base;
  base.SetServerNameRuntime(QStringLiteral("ZELTDB3-PRAXIS@10.0.0.5"));
  TuqDHSecuredTransport secured;
  EXPECT_EQ(GetBaseTransport(&secured), nullptr);  // wraps nothing yet
  EXPECT_TRUE(GetTransportServerName(&secured).isEmpty());
  secured.SetTransport(&base);
  EXPECT_EQ(GetBaseTransport(&secured), &base);
  EXPECT_EQ(GetBaseTransport(&base), &base);
  EXPECT_EQ(GetTransportServerName(&secured), GetTransportServerName(&base));
  EXPECT_EQ(GetTransportServerName(&secured), QStringLiteral("ZELTDB3-PRAXIS@10.0.0.5"));
  EXPECT_EQ(GetBaseTransport(nullptr), nullptr);
  EXPECT_TRUE(GetTransportServerName(nullptr).isEmpty());
}

}  // namespace

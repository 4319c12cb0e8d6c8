// The secured transport list, the manager, the factory and the server's command handler.
#include "connection/uqSecuredTransportManager.h"

#include "CryptHandler/CryptHandler.h"
#include "connection/uqSecuredSettings.h"
#include "connection/uqTransportLoginOverride.h"
#include "connection/uqTransportSelector.h"
#include "nxsecured/nxAesSecuredTransport.h"
#include "rtl/SysUtils.h"

bool NextListItem(const char16_t *text, int &pos, int &start, int &length) {
  if (!text) return false;
  bool inItem = false;
  while (text[pos] != 0) {
    if (!inItem) {
      if (text[pos] == u'+') {
        start = pos;
        inItem = true;
      }
    } else if (text[pos] == u';') {
      ++pos;
      length = pos - start;
      return true;
    }
    ++pos;
  }
  return false;
}

namespace {

// Calls `item` with each name of a list text and its count from 0.
template <typename F>
void ForEachListItem(const QString &text, F item) {
  const auto *chars = reinterpret_cast<const char16_t *>(text.utf16());
  int pos = 0, start = 0, length = 0, count = 0;
  while (NextListItem(chars, pos, start, length))
    item(QString(reinterpret_cast<const QChar *>(chars + start + 1), length - 2), count++);
}

}  // namespace

void TuqSecuredTransportManager::SetOnAddDescriptor(TAddDescriptorEvent code, void *object, int32_t extra) {
  FOnAdd = code;
  FOnAddObject = object;
  FOnAddExtra = extra;
}

void TuqSecuredTransportManager::Parse(const QString &listText) {
  ForEachListItem(listText, [this](const QString &name, int count) {
    TuqSecuredTransportDescriptor descriptor;
    descriptor.Name = name;
    descriptor.Index = count;
    FDescriptors.push_back(descriptor);
    if (FOnAdd) FOnAdd(FOnAddObject, FDescriptors.back(), FOnAddExtra);
  });
  FOrder.clear();
  for (size_t i = 0; i < FDescriptors.size(); ++i) FOrder.push_back(static_cast<int>(i));
  FPosition = 0;
}

bool TuqSecuredTransportManager::ProbeServer(TnxBaseTransport *baseTransport, int timeout,
                                             bool useServerOrder, TnxBaseCommandHandler *commandHandler,
                                             TnxSecuredCommandHandler *secureCommandHandler) {
  TuqSecuredTransportDescriptor probe;
  probe.Name = QStringLiteral("Selector");
  std::unique_ptr<TnxBaseSecuredTransport> transport;
  bool success = false;
  try {
    InitSecureTransport(transport, &probe, baseTransport, secureCommandHandler, commandHandler, timeout);
  } catch (const Exception &) {
    return false;
  }
  auto *selector = qobject_cast<TuqTransportSelector *>(transport.get());
  if (!selector) return false;
  QString serverText;
  const int32_t result = selector->Negotiate(serverText, timeout);
  switch (result) {
    case 0:
      ApplyServerList(serverText, useServerOrder);
      FetchServerKeys(selector, timeout);
      success = true;
      break;
    case nx::err::UnknownUser:
      ApplyServerList(QStringLiteral("+UU;"), useServerOrder);
      success = true;
      break;
    case nx::err::NoSession:
      success = true;
      break;
    default:
      ApplyServerList(QString(), useServerOrder);
  }
  selector->CloseProbe();
  // The handler must not keep the probe: the transport is freed here.
  if (secureCommandHandler && secureCommandHandler->SecuredTransport() == selector)
    secureCommandHandler->SetSecuredTransport(nullptr);
  return success;
}

void TuqSecuredTransportManager::ApplyServerList(const QString &serverText, bool useServerOrder) {
  FOrder.clear();
  FPosition = 0;
  for (auto &d : FDescriptors) d.ServerRank = -1;
  ForEachListItem(serverText, [&](const QString &name, int count) {
    for (size_t i = 0; i < FDescriptors.size(); ++i) {
      TuqSecuredTransportDescriptor &d = FDescriptors[i];
      if (d.Name != name) continue;
      d.ServerRank = count;
      if (useServerOrder && d.Enabled) FOrder.push_back(static_cast<int>(i));
    }
  });
  for (size_t i = 0; i < FDescriptors.size(); ++i) {
    TuqSecuredTransportDescriptor &d = FDescriptors[i];
    if (d.ServerRank < 0) d.Enabled = false;
    if (!useServerOrder && d.Enabled) FOrder.push_back(static_cast<int>(i));
  }
}

int32_t TuqSecuredTransportManager::FetchServerKeys(TuqTransportSelector *selector, int timeout) {
  if (!selector) return nx::err::CommunicationLost;
  int32_t result = 0;
  for (int index : FOrder) {
    TuqSecuredTransportDescriptor &d = FDescriptors[static_cast<size_t>(index)];
    if (IsAesTransportName(d) && d.FetchServerKey) {
      const int32_t code = selector->Query(d.Name, d.ServerPublicKey, timeout);
      if (code == 0 && !d.ServerPublicKey.isEmpty()) {
        d.ServerKeyFailed = false;
        d.ServerKeyChanged = d.RemotePublicKey != d.ServerPublicKey;
      } else {
        d.ServerKeyFailed = true;
        result = code;
      }
    } else {
      d.ServerKeyFailed = false;
      d.ServerKeyChanged = false;
    }
  }
  return result;
}

TuqSecuredTransportDescriptor *TuqSecuredTransportManager::Next() {
  if (FPosition >= FOrder.size()) return nullptr;
  return &FDescriptors[static_cast<size_t>(FOrder[FPosition++])];
}

// ---------------------------------------------------------------------------------------------------

void CreateSecuredTransport(std::unique_ptr<TnxBaseSecuredTransport> &transport, const QString &name) {
  transport.reset();
  std::unique_ptr<TnxProxySecuredTransport> created;
  if (name == QLatin1String("UQ1")) {
    created = std::make_unique<TuqSecuredTransport>();
  } else if (name == QLatin1String("UQ2")) {
    created = std::make_unique<TuqDHSecuredTransport>();
  } else if (name == QLatin1String("AES") || name == QLatin1String("AES256")) {
    std::unique_ptr<TnxBaseDHSecuredTransport> dh;
    if (name == QLatin1String("AES"))
      dh = std::make_unique<TnxDiffieHellman2048WithAesGcmSecuredTransport>();
    else
      dh = std::make_unique<TnxDiffieHellman8192WithAesGcmSecuredTransport>();
    dh->SetPKIMode(0);
    dh->SetPrivateKey(QString());
    dh->SetPadPayloadToLength(0);
    created = std::move(dh);
  } else if (name == QLatin1String("BF")) {
    auto bf = std::make_unique<TnxBlowfishRC4SecuredTransport>();
    bf->SetKey(SecuredSecrets().BFKey);
    created = std::move(bf);
  } else if (name == QLatin1String("UU")) {
    created = std::make_unique<TuqUnsecuredTransport>();
  } else if (name == QLatin1String("Selector")) {
    created = std::make_unique<TuqTransportSelector>();
  } else {
    return;
  }
  created->SetName(QStringLiteral("SecuredTransport") + name + QStringLiteral("_instance"));
  created->SetEnabled(true);
  transport = std::move(created);
}

void GetSecuredTransportName(QString &name, const TnxBaseTransport *transport, bool *isSecured) {
  bool secured = false;
  if (!transport) {
    name = QStringLiteral("none");
  } else if (!qobject_cast<const TnxBaseSecuredTransport *>(transport)) {
    name = QStringLiteral("UU");
  } else if (qobject_cast<const TuqDHSecuredTransport *>(transport)) {
    name = QStringLiteral("UQ2");
    secured = true;
  } else if (qobject_cast<const TuqSecuredTransport *>(transport)) {
    name = QStringLiteral("UQ1");
    secured = true;
  } else if (qobject_cast<const TnxBlowfishRC4SecuredTransport *>(transport)) {
    name = QStringLiteral("BF");
    secured = true;
  } else if (qobject_cast<const TnxDiffieHellman2048WithAesGcmSecuredTransport *>(transport)) {
    name = QStringLiteral("AES");
    secured = true;
  } else if (qobject_cast<const TnxDiffieHellman8192WithAesGcmSecuredTransport *>(transport)) {
    name = QStringLiteral("AES256");
    secured = true;
  } else if (qobject_cast<const TuqTransportSelector *>(transport)) {
    name = QStringLiteral("Selector");
  } else if (qobject_cast<const TuqUnsecuredTransport *>(transport)) {
    name = QStringLiteral("UU");
  } else {
    name = QStringLiteral("unknown");
    secured = true;
  }
  if (isSecured) *isSecured = secured;
}

bool InitSecureTransport(std::unique_ptr<TnxBaseSecuredTransport> &transport,
                         const TuqSecuredTransportDescriptor *descriptor, TnxBaseTransport *baseTransport,
                         TnxSecuredCommandHandler *secureCommandHandler,
                         TnxBaseCommandHandler *commandHandler, int timeout) {
  const QString name = descriptor ? descriptor->Name : QString();
  const bool secured = name != QLatin1String("UU");
  if (secureCommandHandler) secureCommandHandler->SetSecuredTransport(nullptr);
  CreateSecuredTransport(transport, name);
  TuqTransportLoginOverride *loginOverride = FindLoginOverride(baseTransport);
  if (loginOverride) {
    if (secured)
      loginOverride->Set(name);
    else
      loginOverride->Clear();
  } else if (secured) {
    throw Exception(QStringLiteral("incompatible base transport"));
  }
  if (!secured) {
    if (baseTransport) baseTransport->SetCommandHandler(commandHandler);
    return false;
  }
  auto *created = qobject_cast<TnxProxySecuredTransport *>(transport.get());
  if (!created) throw Exception(QStringLiteral("failed to initialize secure transport"));
  baseTransport->SetCommandHandler(secureCommandHandler);
  if (secureCommandHandler) secureCommandHandler->SetSecuredTransport(created);
  created->SetTransport(baseTransport);
  created->SetCommandHandler(commandHandler);
  created->SetMode(nxstmClient);
  ApplyDescriptorKeys(created, descriptor);
  if (auto *selector = qobject_cast<TuqTransportSelector *>(created))
    selector->SetRequestTimeout(timeout);
  else if (auto *own = qobject_cast<TuqSecuredTransport *>(created))
    own->SetKeyExchangeTimeout(timeout);
  return true;
}

bool ApplyDescriptorKeys(TnxBaseSecuredTransport *transport,
                         const TuqSecuredTransportDescriptor *descriptor) {
  if (!transport) return false;
  if (!descriptor) return true;
  auto *dh = qobject_cast<TnxBaseDHSecuredTransport *>(transport);
  if (!dh) return true;
  if (!descriptor->RemotePublicKey.isEmpty()) {
    if (dh->Mode() == nxstmClient)
      dh->SetRemotePublicKey(descriptor->RemotePublicKey);
    else
      dh->SetPublicKey(descriptor->RemotePublicKey);
  }
  if (!descriptor->PrivateKey.isEmpty() && dh->Mode() == nxstmServer)
    dh->SetPrivateKey(descriptor->PrivateKey);
  return true;
}

bool IsAesTransportName(const TuqSecuredTransportDescriptor &descriptor) {
  return descriptor.Name == QLatin1String("AES") || descriptor.Name == QLatin1String("AES256");
}

bool StartKeyPairAheadFor(const QString &listText) {
  const char *group = nullptr;
  ForEachListItem(listText, [&group](const QString &name, int) {
    if (group) return;
    if (name == QLatin1String("AES")) group = TnxDiffieHellman2048WithAesGcmSecuredTransport::kGroup;
    if (name == QLatin1String("AES256")) group = TnxDiffieHellman8192WithAesGcmSecuredTransport::kGroup;
  });
  if (group) StartKeyPairAhead(group);
  return group != nullptr;
}

// ---------------------------------------------------------------------------------------------------

TuqSecuredCommandHandler::~TuqSecuredCommandHandler() = default;

bool TuqSecuredCommandHandler::AddMethod(const QString &name) {
  TMethod method;
  method.Descriptor.Name = name;
  method.Descriptor.Index = static_cast<int32_t>(FMethods.size());
  CreateSecuredTransport(method.Transport, name);
  auto *transport = qobject_cast<TnxProxySecuredTransport *>(method.Transport.get());
  if (!transport) return false;
  transport->SetMode(nxstmServer);
  if (auto *selector = qobject_cast<TuqTransportSelector *>(transport))
    selector->SetSelectorCommandHandler(this);
  FMethods.push_back(std::move(method));
  return true;
}

TnxBaseSecuredTransport *TuqSecuredCommandHandler::Method(const QString &name) const {
  for (const TMethod &m : FMethods)
    if (m.Descriptor.Name == name) return m.Transport.get();
  return nullptr;
}

QStringList TuqSecuredCommandHandler::MethodNames() const {
  QStringList names;
  for (const TMethod &m : FMethods) names << m.Descriptor.Name;
  return names;
}

QString TuqSecuredCommandHandler::TransportList() const {
  QString list;
  for (const TMethod &m : FMethods)
    if (m.Descriptor.Name != QLatin1String("Selector"))
      list += QLatin1Char('+') + m.Descriptor.Name + QLatin1Char(';');
  return list;
}

QString TuqSecuredCommandHandler::PublicKey(const QString &name) const {
  for (const TMethod &m : FMethods) {
    if (m.Descriptor.Name != name || !m.Transport) continue;
    auto *dh = qobject_cast<TnxBaseDHSecuredTransport *>(m.Transport.get());
    if (dh && dh->Mode() == nxstmServer) return dh->PublicKey();
    return dh ? dh->RemotePublicKey() : m.Descriptor.RemotePublicKey;
  }
  return QString();
}

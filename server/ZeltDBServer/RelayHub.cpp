// The message relay of ZeltDBServer and its "*Admin* " module.
#include "ZeltDBServer/RelayHub.h"

#include <algorithm>
#include <cctype>
#include <optional>

using nx::EProtocolError;

namespace {
constexpr int kMaxClientsPerSession = 100;
}  // namespace

QUuid TRelayHub::Register(uint32_t sessionId, const QString &description, bool promiscuous,
                          std::shared_ptr<TPushTarget> target) {
  std::lock_guard lock(FMutex);
  const auto own = std::count_if(FEntries.cbegin(), FEntries.cend(), [sessionId](const TEntry &e) {
    return !e.Module && e.SessionId == sessionId;
  });
  if (own >= kMaxClientsPerSession)
    throw EProtocolError(
        nx::err::InvalidParameter,
        QStringLiteral("A session can register at most %1 relay clients").arg(kMaxClientsPerSession));
  TEntry e;
  e.Id = QUuid::createUuid();
  e.Description = description;
  e.Promiscuous = promiscuous;
  e.SessionId = sessionId;
  e.Target = std::move(target);
  FEntries.append(e);
  return e.Id;
}

QUuid TRelayHub::RegisterModule(const QString &description, TModuleHandler handler) {
  std::lock_guard lock(FMutex);
  TEntry e;
  e.Id = QUuid::createUuid();
  e.Description = description;
  e.Module = std::move(handler);
  FEntries.append(e);
  return e.Id;
}

void TRelayHub::Unregister(uint32_t sessionId, const QUuid &id) {
  std::lock_guard lock(FMutex);
  for (qsizetype i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Id == id && FEntries[i].SessionId == sessionId && !FEntries[i].Module) {
      FEntries.removeAt(i);
      return;
    }
  throw EProtocolError(nx::err::UnknownRelayClient,
                       QStringLiteral("Relay client %1 is not registered by this session")
                           .arg(id.toString(QUuid::WithBraces)));
}

void TRelayHub::UnregisterSession(uint32_t sessionId) {
  std::lock_guard lock(FMutex);
  FEntries.removeIf([sessionId](const TEntry &e) { return !e.Module && e.SessionId == sessionId; });
}

QList<nx::TRelayClientInfo> TRelayHub::Clients() const {
  std::lock_guard lock(FMutex);
  QList<nx::TRelayClientInfo> list;
  for (const TEntry &e : FEntries) list.append({e.Id, e.Description});
  return list;
}

QString TRelayHub::DescriptionOf(const QUuid &id) const {
  std::lock_guard lock(FMutex);
  for (const TEntry &e : FEntries)
    if (e.Id == id) return e.Description;
  return QString();
}

int TRelayHub::Count() const {
  std::lock_guard lock(FMutex);
  return static_cast<int>(FEntries.size());
}

void TRelayHub::CheckSender(uint32_t sessionId, const QUuid &from) const {
  for (const TEntry &e : FEntries)
    if (e.Id == from && (sessionId == 0 ? bool(e.Module) : (!e.Module && e.SessionId == sessionId))) return;
  throw EProtocolError(nx::err::UnknownRelayClient,
                       QStringLiteral("Relay client %1 is not registered by this session")
                           .arg(from.toString(QUuid::WithBraces)));
}

void TRelayHub::Deliver(const TDelivery &deliveries) {
  // Outside the lock: a module may answer at once, and answering goes through the hub again. A module
  // that fails (a history line not stored) fails the sender's request, after every other delivery.
  std::optional<EProtocolError> failure;
  for (const auto &[entry, message] : deliveries) {
    if (entry.Module) {
      try {
        entry.Module(message);
      } catch (const EProtocolError &e) {
        if (!failure) failure = e;
      }
    } else if (entry.Target) {
      entry.Target->Push(nx::msg::RelayMessage, message.Encode());
    }
  }
  if (failure) throw *failure;
}

void TRelayHub::Send(uint32_t sessionId, const nx::TRelayMessage &message) {
  TDelivery deliveries;
  {
    std::lock_guard lock(FMutex);
    CheckSender(sessionId, message.From);
    bool found = false;
    for (const TEntry &e : FEntries) {
      if (e.Id == message.To) {
        found = true;
        deliveries.append({e, message});
      } else if (e.Promiscuous && e.Id != message.From) {
        deliveries.append({e, message});
      }
    }
    if (!found)
      throw EProtocolError(
          nx::err::UnknownRelayClient,
          QStringLiteral("Relay client %1 is not registered").arg(message.To.toString(QUuid::WithBraces)));
  }
  Deliver(deliveries);
}

int TRelayHub::Broadcast(uint32_t sessionId, const nx::TRelayBroadcastRequest &request) {
  TDelivery deliveries;
  {
    std::lock_guard lock(FMutex);
    CheckSender(sessionId, request.From);
    const nx::TRelayMessage message{request.From, QUuid(), request.Text, request.Data};
    for (const TEntry &e : FEntries)
      if (e.Id != request.From) deliveries.append({e, message});
  }
  Deliver(deliveries);
  return static_cast<int>(deliveries.size());
}

TAdminModule::TAdminModule(TRelayHub &hub, const QString &dataFolder, int busyTimeoutMs,
                           const QString &computerName)
    : FHub(hub) {
  const QString path = FindAliasFile(dataFolder, QStringLiteral("SYS"));
  FSys.Open(path, busyTimeoutMs, false);
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = QStringLiteral("ZeltDBServer");
  FId = hub.RegisterModule(
      QStringLiteral("*Admin* ") + user + QLatin1Char('@') + computerName + QStringLiteral("@ZeltDBServer"),
      [this](const nx::TRelayMessage &m) { Receive(m); });
}

QString TAdminModule::DecodePercent(const QString &text) {
  const QByteArray in = text.toLatin1();
  QByteArray out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
      out.append(static_cast<char>(QByteArray(in.constData() + i + 1, 2).toInt(nullptr, 16)));
      i += 2;
    } else {
      out.append(in[i]);
    }
  }
  return QString::fromUtf8(out);
}

QString TAdminModule::StoreHistoryLine(const QString &sender, const QString &line) {
  std::lock_guard lock(FMutex);
  try {
    TStatement stmt(FSys.Handle(),
                    QStringLiteral("INSERT INTO ServerHistory (Entry_DT, Sender, Line) VALUES (?1, ?2, ?3)"));
    stmt.Bind(1, nx::TValue::FromDateTime(NowAsDateTime()));
    stmt.BindText(2, sender);
    stmt.BindText(3, line);
    stmt.Step();
  } catch (const EProtocolError &e) {
    qWarning("ZeltDBServer: a history line of %s was not stored: %s", qPrintable(sender.left(255)),
             qPrintable(e.Text()));
    return e.Text();
  }
  return QString();
}

void TAdminModule::Receive(const nx::TRelayMessage &m) {
  if (m.Data.isEmpty() || m.Data[0] != 4) return;  // only requests (kind 4) are for this module
  const qsizetype at1 = m.Text.indexOf(QLatin1Char('@'));
  if (at1 < 0) return;
  const QString code = m.Text.left(at1);
  const qsizetype at2 = m.Text.indexOf(QLatin1Char('@'), at1 + 1);
  const QString request = at2 < 0 ? m.Text.mid(at1 + 1) : m.Text.mid(at1 + 1, at2 - at1 - 1);
  const QString argument = at2 < 0 ? QString() : m.Text.mid(at2 + 1);
  QString answer;
  QString failure;
  if (request == QLatin1String("HistoryLine")) {
    failure = StoreHistoryLine(FHub.DescriptionOf(m.From), DecodePercent(argument));
    answer = failure.isEmpty() ? QStringLiteral("OK") : QStringLiteral("ERROR ") + failure;
  } else {
    answer = QStringLiteral("ERROR Unknown request");
  }
  bool numeric = false;
  code.toInt(&numeric);
  if (numeric && code.toInt() >= 0) {  // "-": no answer awaited
    try {
      FHub.Send(0, nx::TRelayMessage{FId, m.From, code + QLatin1Char('@') + answer, QByteArray(1, '\5')});
    } catch (const EProtocolError &) {
      // The sender has gone in the meantime.
    }
  }
  // A line that was not stored fails the request that sent it, answer awaited or not.
  if (!failure.isEmpty())
    throw EProtocolError(nx::err::SqlError, QStringLiteral("The history line was not stored: ") + failure);
}
// Linux implementation of the machine and session information.
#include "os/SystemInfo.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "rtl/RootPaths.h"

QString GetComputerNameText() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return QString::fromLocal8Bit(name).section(u'.', 0, 0).trimmed().toUpper();
}

QString GetInvokingUserName() {
  return InvokingUserName();
}

bool IsRemoteSession() {
  return !qgetenv("SSH_CONNECTION").isEmpty() || !qgetenv("SSH_CLIENT").isEmpty();
}

QString GetRemoteClientName() {
  QByteArray connection = qgetenv("SSH_CONNECTION");
  if (connection.isEmpty()) connection = qgetenv("SSH_CLIENT");
  const QString address = QString::fromLocal8Bit(connection).section(u' ', 0, 0).trimmed();
  if (address.isEmpty()) return {};
  const QString name = HostNameFromIPv4(address);
  return (name.isEmpty() ? address : name.section(u'.', 0, 0)).toUpper();
}

bool IsAdministratorAccount(unsigned effectiveUid, const QStringList &groupNames) {
  if (effectiveUid == 0) return true;
  for (const QString &g : groupNames)
    if (g == QLatin1String("sudo") || g == QLatin1String("wheel") || g == QLatin1String("admin")) return true;
  return false;
}

bool IsUserAdmin() {
  QStringList names;
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
      struct group entry {};
      struct group *found = nullptr;
      std::vector<char> buffer(16384);
      if (::getgrgid_r(groups[static_cast<size_t>(i)], &entry, buffer.data(), buffer.size(), &found) == 0 &&
          found)
        names.append(QString::fromLocal8Bit(found->gr_name));
    }
  }
  return IsAdministratorAccount(::geteuid(), names);
}

QString HostNameFromIPv4(const QString &address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &sa.sin_addr) != 1) return {};
  char host[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr *>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
    return {};
  return QString::fromLocal8Bit(host);
}

QString IPv4FromHostName(const QString &hostName) {
  if (hostName.trimmed().isEmpty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *list = nullptr;
  if (::getaddrinfo(hostName.trimmed().toLocal8Bit().constData(), nullptr, &hints, &list) != 0 || !list)
    return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto *sa = reinterpret_cast<const sockaddr_in *>(list->ai_addr);
  const bool ok = ::inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text) != nullptr;
  ::freeaddrinfo(list);
  return ok ? QString::fromLatin1(text) : QString();
}

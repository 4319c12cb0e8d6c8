// Names and rights of the machine and the session: computer name, the invoking user, remote-session
// detection, the administrator check, and forward and reverse IPv4 name lookups.
#pragma once

#include <QString>
#include <QStringList>

// The short host name, upper-cased; empty when it cannot be read.
QString GetComputerNameText();
// The user who started the program (the one behind pkexec or sudo), as the account database names it.
QString GetInvokingUserName();

// The program runs in a remote (SSH) session.
bool IsRemoteSession();
// The client computer of the remote session: the short name its address resolves to, upper-cased, or the
// address when it has no name; empty outside a remote session.
QString GetRemoteClientName();

// Root, or a member of one of the groups that may administer the machine (sudo, wheel, admin).
bool IsUserAdmin();
bool IsAdministratorAccount(unsigned effectiveUid, const QStringList &groupNames);

// The host name of a dotted IPv4 address ("" when unknown or not an IPv4 address).
QString HostNameFromIPv4(const QString &address);
// The first IPv4 address of a host name in dotted form ("" when unknown).
QString IPv4FromHostName(const QString &hostName);

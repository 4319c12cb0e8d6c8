// What the set-up asks of the client data module: the two connect operations, the connection state and
// server name, the general query, the registry values, the history line and the document file types.
// The program binds these at start (BindClientSetupServices) to the data module; tests bind them to a
// session of their own.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class TnxQuery;

struct TSetupDataAccess {
  // Prepares what the connect that follows needs first, ahead of it; optional (unbound, nothing is done).
  std::function<void()> PrepareConnect;
  std::function<bool(int port, const QString &serverName)> ConnectToTcpServer;
  std::function<bool()> ConnectWithDialog;
  std::function<bool()> IsConnected;
  // Why the last try to connect failed, when the user has not been told yet; empty otherwise.
  std::function<QString()> UnshownConnectError;
  // True when the last try to connect waited for a busy server until its patience ran out or the user
  // ended the wait: the server dialog is not shown after it.
  std::function<bool()> ConnectGivenUp;
  // The server name of the transport the session runs on (empty while not connected).
  std::function<QString()> ServerName;
  // The data module's general query, which the client file comparison leaves open on the rows to unpack.
  std::function<TnxQuery *()> Query;
  std::function<bool(const QString &installFolder, int32_t language)> SaveConnectionToRegistry;
  std::function<bool(const QString &text)> AddHistoryLine;
  std::function<bool(const QString &installFolder)> RegisterFileTypes;
  // Raises (+1) or lowers (-1) the server dialog's suppression of its own taskbar button.
  std::function<void(int delta)> SuppressServerDialogTaskbar;
};

// The one binding of the process. Calling an operation unbound is a programming error: it is reported
// (KTTools::CallHook) and answers false, empty or null.
TSetupDataAccess &SetupData();

// Fixture of the data module tests: ZeltDBServer in-process on 127.0.0.1 with ephemeral ports, a data
// module whose time-outs and discovery stay on loopback, a scripted message box, silent error reports
// read back from the protocol file, and an exit hook that records instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "DataModule/BaseModule.h"
#include "NxTestSupport.h"
#include "ReportCapture.h"
#include "Tools/MessageTools.h"
#include "ZeltDBServer/ZeltDBServer.h"

namespace dmtest {

using nxtest::WaitFor;

// A session of another module on the server, on a TCP connection of its own.
struct TPlainSession {
  explicit TPlainSession(TZeltDBServer &server);
  TnxSimpleCommandHandler Handler;
  TnxWinsockTransport Transport;
  TnxRemoteServerEngine Engine;
  TnxSession Session;
};

std::unique_ptr<TZeltDBServer> StartServer(const QString &name, bool discovery = true);

class DataModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new data module on the fixture's server (its TCP port on both transports, discovery on loopback).
  void CreateModule();
  // "TEST@127.0.0.1:<port>"
  QString TcpText() const;
  bool ConnectTcp();
  // Runs statements on the server's SYS alias through a session of the data module.
  void ExecSys(const QStringList &sql);
  QStringList QuerySys(const QString &sql, const QString &field);
  QStringList BoxTexts() const;

  std::unique_ptr<TZeltDBServer> server;
  std::unique_ptr<TReportCapture> reports;
  MessageTools::TScriptedMessageBoxBackend box;
  std::unique_ptr<MessageTools::TScopedMessageBoxBackend> scopedBox;
  std::unique_ptr<TnxBaseDM> dm;
  std::vector<int> exits;
  QStringList busyTexts;  // what the data module showed in the busy window
  bool vclStartedHere = false;
};

}  // namespace dmtest

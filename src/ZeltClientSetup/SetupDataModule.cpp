// The set-up's client data module and the binding of the set-up's data access.
#include "ZeltClientSetup/SetupDataModule.h"

#include "DataModule/BaseModule.h"
#include "DataModule/QVCommonFunctions.h"
#include "KTTools/KTToolsProgram.h"
#include "ServerConfig/QVServerConfigForm.h"
#include "ZeltClientSetup/SetupDataAccess.h"

namespace {

// The process's data module for one operation; an operation called before the module exists (or after
// it is gone) is reported.
TnxBaseDM *Module(const QString &operation) {
  if (!nxBaseDM)
    KTTools::ReportUnexpectedErrorAt(QStringLiteral("nxBaseDM does not exist"), operation, __FILE__, __DATE__,
                                     __LINE__);
  return nxBaseDM;
}

}  // namespace

void BindSetupData() {
  TSetupDataAccess &data = SetupData();
  data.PrepareConnect = [] {
    if (TnxBaseDM *dm = Module(QStringLiteral("PrepareConnect"))) dm->PrepareConnect();
  };
  data.ConnectToTcpServer = [](int port, const QString &name) {
    TnxBaseDM *dm = Module(QStringLiteral("ConnectToTcpServer"));
    return dm && dm->ConnectToTcpServer(port, name);
  };
  data.ConnectWithDialog = [] {
    TnxBaseDM *dm = Module(QStringLiteral("ConnectWithDialog"));
    return dm && dm->ConnectWithDialog();
  };
  data.IsConnected = [] {
    TnxBaseDM *dm = Module(QStringLiteral("IsConnected"));
    return dm && dm->IsConnected();
  };
  data.UnshownConnectError = [] {
    TnxBaseDM *dm = Module(QStringLiteral("UnshownConnectError"));
    return dm && !dm->LastConnectErrorShown ? dm->LastConnectError : QString();
  };
  data.ConnectGivenUp = [] {
    TnxBaseDM *dm = Module(QStringLiteral("ConnectGivenUp"));
    return dm && dm->ConnectGivenUp;
  };
  data.ServerName = [] {
    TnxBaseDM *dm = Module(QStringLiteral("ServerName"));
    return dm ? TnxBaseDM::TransportServerName(dm->ConnectedBaseTransport()) : QString();
  };
  data.Query = []() -> TnxQuery * {
    TnxBaseDM *dm = Module(QStringLiteral("Query"));
    return dm ? dm->WQ : nullptr;
  };
  data.SaveConnectionToRegistry = [](const QString &folder, int32_t language) {
    TnxBaseDM *dm = Module(QStringLiteral("SaveConnectionToRegistry"));
    return dm && dm->SaveConnectionToRegistry(folder, language);
  };
  data.AddHistoryLine = [](const QString &text) {
    TnxBaseDM *dm = Module(QStringLiteral("AddHistoryLine"));
    return dm && dm->AddHistoryLine(text);
  };
  data.RegisterFileTypes = [](const QString &folder) { return RegisterFileTypes(folder); };
  data.SuppressServerDialogTaskbar = [](int delta) { ServerDialogTaskbarSuppress += delta; };
}

TnxBaseDM *CreateSetupDataModule(TComponent *owner) {
  auto *module = new TnxBaseDM(owner);
  module->AfterConstruction();
  nxBaseDM = module;
  return module;
}

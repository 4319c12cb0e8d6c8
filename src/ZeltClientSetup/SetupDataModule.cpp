// The set-up's client data module and the binding of the set-up's data access.
#include "SetupDataModule.h"

#include "BaseModule.h"
#include "QVCommonFunctions.h"
#include "QVServerConfigForm.h"
#include "SetupDataAccess.h"

void BindSetupData(TnxBaseDM &module) {
  TSetupDataAccess &data = SetupData();
  TnxBaseDM *dm = &module;
  data.ConnectToTcpServer = [dm](int port, const QString &name) {
    return dm->ConnectToTcpServer(port, name);
  };
  data.ConnectWithDialog = [dm] { return dm->ConnectWithDialog(); };
  data.IsConnected = [dm] { return dm->IsConnected(); };
  data.UnshownConnectError = [dm] { return dm->LastConnectErrorShown ? QString() : dm->LastConnectError; };
  data.ServerName = [dm] { return TnxBaseDM::TransportServerName(dm->ConnectedBaseTransport()); };
  data.Query = [dm] { return dm->WQ; };
  data.SaveConnectionToRegistry = [dm](const QString &folder, int32_t language) {
    return dm->SaveConnectionToRegistry(folder, language);
  };
  data.AddHistoryLine = [dm](const QString &text) { return dm->AddHistoryLine(text); };
  data.RegisterFileTypes = [](const QString &folder) { return RegisterFileTypes(folder); };
  data.SuppressServerDialogTaskbar = [](int delta) { ServerDialogTaskbarSuppress += delta; };
}

TnxBaseDM *CreateSetupDataModule(TComponent *owner) {
  auto *module = new TnxBaseDM(owner);
  module->AfterConstruction();
  nxBaseDM = module;
  InstallServerConfigDialog();
  BindSetupData(*module);
  return module;
}

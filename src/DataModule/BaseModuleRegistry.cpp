#include "DataModule/BaseModule.h"

#include "DataModule/BaseModuleShared.h"
#include "Dictionary/uqDictionary.h"
#include "Tools/GenericTools.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "os/Registry.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"

using namespace BaseModuleShared;

namespace {

// Runs one registry step; an exception becomes a line for the debugger (the failure text, then the
// exception's text or "Unknown cause") and false.
template <typename Step>
bool RunRegistryStep(const QString &failure, Step &&step) {
  try {
    return step();
  } catch (const std::exception &e) {
    MessageTools::OutputDebugText(failure + ExceptionText(e));
  } catch (...) {
    MessageTools::OutputDebugText(failure + QStringLiteral("Unknown cause"));
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Registry

bool TnxBaseDM::SaveConnectionToRegistry(const QString &folder, int32_t language) {
  return RunRegistryStep(QStringLiteral("BaseDM: Failed to save data to registry. "), [&] {
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(ProductRegistryKey, true)) return false;
    TnxBaseTransport *transport = ConnectedBaseTransport();
    if (!transport) {
      MessageTools::OutputDebugText(QStringLiteral("BaseDM: Failed to save data to registry. No transport"));
      return false;
    }
    QString name = transport->ServerNameRuntime();
    if (transport == WinsockTransportUQ.get()) {
      reg.WriteString(QStringLiteral("Transport") + ProfileSuffix, QStringLiteral("TCP"));
      name += QStringLiteral(":") + QString::number(WinsockTransportUQ->Port());
    } else if (transport == PipeTransportUQ.get()) {
      reg.WriteString(QStringLiteral("Transport") + ProfileSuffix, QStringLiteral("Named Pipes"));
      name += QStringLiteral(":") + QString::number(PipeTransportUQ->Port());
    }
    reg.WriteString(QStringLiteral("ServerName") + ProfileSuffix, name);
    if (!folder.isEmpty()) {
      reg.WriteString(QStringLiteral("Install Path"), folder);
      reg.WriteInteger(QStringLiteral("Language"), language);
    }
    return true;
  });
}

bool TnxBaseDM::LoadConnectionFromRegistry(int &mode, QString &serverName) {
  return RunRegistryStep(QStringLiteral("BaseDM: Failed to get data from registry. "), [&] {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(ProductRegistryKey, true) && !reg.OpenKeyReadOnly(ProductRegistryKey)) return false;
    auto read = [&](const QString &value) {
      return reg.ValueExists(value) ? reg.ReadString(value) : QString();
    };
    const QString name = read(QStringLiteral("ServerName") + ProfileSuffix);
    const QString transport = read(QStringLiteral("Transport") + ProfileSuffix);
    serverName = WithoutPrefix(name);
    if (transport == QStringLiteral("TCP")) {
      mode = 1;
      return true;
    }
    if (transport == QStringLiteral("Named Pipes")) {
      mode = 2;
      return true;
    }
    return false;
  });
}

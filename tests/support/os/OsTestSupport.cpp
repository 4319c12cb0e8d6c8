#include "OsTestSupport.h"

#include <grp.h>

#include <QProcess>
#include <QStandardPaths>

namespace ostest {

bool HaveUsersGroup() {
  return ::getgrnam("users") != nullptr;
}

TToolRun RunTool(const QString &tool, const QStringList &arguments) {
  TToolRun run;
  const QString path = QStandardPaths::findExecutable(tool);
  if (path.isEmpty()) return run;
  run.Found = true;
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(path, arguments);
  if (!process.waitForFinished(60000)) return run;
  run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Output = QString::fromLocal8Bit(process.readAll());
  return run;
}

TScopedEnv::TScopedEnv(const char *name, const QByteArray &value)
    : FName(name), FOld(qgetenv(name)), FHadOld(qEnvironmentVariableIsSet(name)) {
  if (value.isNull())
    qunsetenv(name);
  else
    qputenv(name, value);
}

TScopedEnv::~TScopedEnv() {
  if (FHadOld)
    qputenv(FName.constData(), FOld);
  else
    qunsetenv(FName.constData());
}

}  // namespace ostest

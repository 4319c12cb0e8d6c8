// Files that hold secrets.
#include "nxprotocol/nxSecretFile.h"

#include "rtl/AtomicFile.h"

namespace nx {

bool WriteSecretFile(const QString &path, const QByteArray &content, QString &error) {
  if (WritePrivateFileAtomically(path, content)) return true;
  error = QStringLiteral("Cannot write the file '%1'").arg(path);
  return false;
}

}  // namespace nx

// The built-in icon library resource.
#include "ZeltIconLib/ZeltIconLib.h"

#include <QFile>

bool HasBuiltInIconLibrary() {
  return QFile::exists(QStringLiteral(":/res/ZELT_ICON_LIB"));
}

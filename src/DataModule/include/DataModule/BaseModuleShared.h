// The helpers the data module's implementation files (BaseModule*.cpp) share. Internal to the Common
// library: nothing outside those files includes it.
#pragma once

#include <QString>
#include <exception>

#include "DataModule/BaseModule.h"

namespace BaseModuleShared {

// One process-wide hook object per type.
template <typename T>
T &ProcessWide() {
  static T value;
  return value;
}

TServerDialogRunner &DialogRunner();

void ShowBusy(const QString &text);
void HideBusy();

// The name without the eight characters of the server-name prefix (at most 1000 characters).
QString WithoutPrefix(const QString &name);

QString ExceptionText(const std::exception &e);

}  // namespace BaseModuleShared

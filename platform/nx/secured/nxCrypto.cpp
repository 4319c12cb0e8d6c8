// The crypto library's table, filled on first use.
#include "nxCrypto.h"

#include <atomic>

#include "os/SharedLibrary.h"

#include "nxSecuredTransport.h"

namespace nxcrypto {

namespace {

// The file Functions loads; read once, by the first call.
std::atomic<const char *> gFunctionsFileName{nullptr};

}  // namespace

void UseLibraryFileName(const char *fileName) {
  gFunctionsFileName = fileName;
}

const char *LibraryFileName() {
  return BRAMLIND_CRYPTO_SONAME;
}

QString LoadFunctions(const char *fileName, TFunctions &functions) {
  const QString error =
      LoadFunctionTable(fileName, functions, [](TSharedLibrary &library, TFunctions &found) {
        bool all = true;
#define NX_CRYPTO_FIND(name) all = all && library.Find(#name, found.name);
        NX_CRYPTO_FUNCTIONS(NX_CRYPTO_FIND)
#undef NX_CRYPTO_FIND
        return all;
      });
  return error.isEmpty() ? error : QStringLiteral("The crypto library cannot be used: %1").arg(error);
}

const TFunctions &Functions() {
  const auto &loaded = FunctionTableOnce<TFunctions, &LoadFunctions>([] {
    const char *named = gFunctionsFileName;
    return named ? named : LibraryFileName();
  }());
  if (!loaded.second.isEmpty()) RaiseComponentError(nx::err::InvalidParameter, loaded.second);
  return loaded.first;
}

}  // namespace nxcrypto

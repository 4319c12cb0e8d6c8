// The crypto library's table, loaded on demand: filled with the library's own functions, or left empty
// with the reason when the library or one of its functions is missing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "nx/secured/nxCrypto.h"
#include "nx/secured/nxDHKeyAgreement.h"
#include "nx/secured/nxSecuredTransport.h"

TEST(CryptoLibrary, TheTableHoldsTheLibrarysOwnFunctionsOrSaysWhyNot) {
  nxcrypto::TFunctions functions;
  ASSERT_EQ(nxcrypto::LoadFunctions(nxcrypto::LibraryFileName(), functions), QString());
  // This test program links the library itself: the one loaded by its name is the same.
#define EXPECT_LIBRARYS_OWN(name) EXPECT_EQ(functions.name, &::name) << #name;
  NX_CRYPTO_FUNCTIONS(EXPECT_LIBRARYS_OWN)
#undef EXPECT_LIBRARYS_OWN
  EXPECT_EQ(&nxcrypto::Functions(), &nxcrypto::Functions());
  EXPECT_EQ(nxcrypto::Functions().RAND_bytes, &::RAND_bytes);

  const struct {
    const char *Library;
    const char *Named;  // what the reason names
  } failures[] = {{"libno-such-crypto.so.3", "libno-such-crypto.so.3"}, {"libc.so.6", "BN_bin2bn"}};
  for (const auto &f : failures) {
    nxcrypto::TFunctions untouched;
    const QString error = nxcrypto::LoadFunctions(f.Library, untouched);
    EXPECT_TRUE(error.contains(QLatin1String(f.Named))) << error.toStdString();
    EXPECT_EQ(untouched.BN_bin2bn, nullptr) << f.Library;
    EXPECT_EQ(untouched.RAND_bytes, nullptr) << f.Library;
  }
}

// A crypto library that cannot be loaded is never called: the first secured step that needs it, and every
// one after it, raises the component error with the loader's reason, and the table's empty entries are not
// called. In a process of its own, whose table is filled from a file that does not exist.
TEST(CryptoLibrary, ALibraryThatCannotBeLoadedRaisesItsReasonAndIsNeverCalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        nxcrypto::UseLibraryFileName("libno-such-crypto.so.3");
        int raised = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
          try {
            TnxDHKeyAgreement agreement("ffdhe2048");
            agreement.GenerateKeyPair();
          } catch (const EnxComponentException &e) {
            if (e.Message().contains(QLatin1String("libno-such-crypto.so.3"))) ++raised;
          }
          try {
            nxcrypto::Functions();
          } catch (const EnxComponentException &e) {
            if (e.Message().contains(QLatin1String("libno-such-crypto.so.3"))) ++raised;
          }
        }
        std::exit(raised == 4 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// libzip's table, loaded on demand: filled with the library's own functions, or left empty with the
// reason when the library or one of its functions is missing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "zip/ZipForge.h"
#include "zip/ZipLibrary.h"

TEST(ZipLibrary, TheTableHoldsTheLibrarysOwnFunctionsOrSaysWhyNot) {
  ziplibrary::TFunctions functions;
  ASSERT_EQ(ziplibrary::LoadFunctions(ziplibrary::LibraryFileName(), functions), QString());
  // This test program links the library itself: the one loaded by its name is the same.
#define EXPECT_LIBRARYS_OWN(name) EXPECT_EQ(functions.name, &::name) << #name;
  ZIP_LIBRARY_FUNCTIONS(EXPECT_LIBRARYS_OWN)
#undef EXPECT_LIBRARYS_OWN
  EXPECT_EQ(ziplibrary::Functions().zip_close, &::zip_close);

  const struct {
    const char *Library;
    const char *Named;  // what the reason names
  } failures[] = {{"libno-such-zip.so.4", "libno-such-zip.so.4"}, {"libc.so.6", "zip_close"}};
  for (const auto &f : failures) {
    ziplibrary::TFunctions untouched;
    const QString error = ziplibrary::LoadFunctions(f.Library, untouched);
    EXPECT_TRUE(error.contains(QLatin1String(f.Named))) << error.toStdString();
    EXPECT_EQ(untouched.zip_close, nullptr) << f.Library;
    EXPECT_EQ(untouched.zip_strerror, nullptr) << f.Library;
  }
}

// An archive library that cannot be loaded is never called: opening an archive, to read or to write, and
// every later call raises the archive error with the loader's reason. In a process of its own, whose table
// is filled from a file that does not exist.
TEST(ZipLibrary, ALibraryThatCannotBeLoadedRaisesItsReasonAndIsNeverCalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ziplibrary::UseLibraryFileName("libno-such-zip.so.4");
        int raised = 0;
        for (const bool create : {true, false, true}) {
          TMemoryStream stream;
          stream.WriteBuffer("PK\5\6", 4);
          stream.SetSize(22);
          TZipForge zip;
          try {
            zip.OpenArchive(stream, create);
          } catch (const EZipForgeError &e) {
            if (e.Message().contains(QLatin1String("libno-such-zip.so.4"))) ++raised;
          }
        }
        std::exit(raised == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

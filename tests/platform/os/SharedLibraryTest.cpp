// Libraries loaded while the program runs: a library and its functions found, and a missing library or
// function told apart by what the error names.
#include <gtest/gtest.h>

#include <cstring>

#include "os/SharedLibrary.h"

TEST(SharedLibrary, FindsFunctionsAndNamesWhatIsMissing) {
  const struct {
    const char *Library;
    const char *Function;
    bool Loaded;
    bool Found;
    const char *Named;  // what the error names
  } cases[] = {
      {"libc.so.6", "strlen", true, true, ""},
      {"libc.so.6", "no_such_function_in_libc", true, false, "no_such_function_in_libc"},
      {"libno-such-library.so.9", "strlen", false, false, "libno-such-library.so.9"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.Library) + " " + c.Function);
    TSharedLibrary library(c.Library);
    EXPECT_EQ(library.Loaded(), c.Loaded);
    decltype(&std::strlen) function = nullptr;
    EXPECT_EQ(library.Find(c.Function, function), c.Found);
    if (c.Found) {
      EXPECT_TRUE(library.Error().isEmpty());
      ASSERT_NE(function, nullptr);
      EXPECT_EQ(function("four"), 4u);
    } else {
      EXPECT_EQ(function, nullptr);
      EXPECT_TRUE(library.Error().contains(QLatin1String(c.Named))) << library.Error().toStdString();
    }
  }
}

#include "DataStructures/CEnhancedException.h"
#include "DataStructures/UniquePointer.h"

#include <gtest/gtest.h>

#include <regex>

TEST(EnhancedException, WhatGivesTheMessageOrTheDefaultText) {
  EXPECT_STREQ(CEnhancedException("disk full").what(), "disk full");
  EXPECT_STREQ(CEnhancedException().what(), "An error occured but there is no valid error description.");
  try {
    throw CEnhancedException("caught as std::exception");
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "caught as std::exception");
  }
}

TEST(EnhancedException, ACopyCarriesMessageTimeTextAndLocations) {
  CEnhancedException original("m", "10:58:11", {"first"});
  original.AddLocation("TnxBaseDM::ChangeClient", "BaseModule.cpp", 42);
  const CEnhancedException copy(original);
  EXPECT_EQ(copy.Message(), "m");
  EXPECT_EQ(copy.TimeText(), "10:58:11");
  EXPECT_EQ(copy.Locations(), (std::vector<std::string>{
                                  "first", "'TnxBaseDM::ChangeClient' in file 'BaseModule.cpp' (line 42)"}));
}

TEST(UniquePointer, ReachesItsObjectAndRaisesWithOneLocationWhenEmpty) {
  CUniquePointerT<std::string> text(new std::string("held"));
  EXPECT_EQ(text->size(), 4u);
  EXPECT_EQ(*text, "held");
  CUniquePointerT<std::string> empty;
  EXPECT_EQ(empty.Get(), nullptr);
  try {
    (void)empty->size();
    FAIL() << "no exception";
  } catch (const CEnhancedException &e) {
    EXPECT_STREQ(e.what(), "CUniquePointerT not dereferencable");
    EXPECT_TRUE(std::regex_match(e.TimeText(), std::regex("\\d\\d:\\d\\d:\\d\\d"))) << e.TimeText();
    ASSERT_EQ(e.Locations().size(), 1u);
    EXPECT_TRUE(std::regex_match(e.Locations()[0],
                                 std::regex("'operator CUniquePointerT<T>::->' in file '.*UniquePointer\\.h' "
                                            "\\(line [1-9][0-9]*\\)")))
        << e.Locations()[0];
  }
  EXPECT_THROW((void)*empty, CEnhancedException);
}

#include "frames/QVSkinHandler.h"

#include <gtest/gtest.h>

TEST(SkinColors, TableOrderIdentityAndCurrentValue) {
  TSkinHandler handler;
  ASSERT_EQ(handler.GetColorCount(), 29);
  EXPECT_EQ(handler.GetColorItem(29), nullptr);
  EXPECT_EQ(handler.GetColorItem(-1), nullptr);
  EXPECT_EQ(handler.GetColorItem(0)->Name, "clQVAppWorkSpace");
  EXPECT_EQ(handler.GetColorItem(0)->GetColor(), TColor{0xC8C8C8});

  const QUuid divider("{FF3F16D2-87F0-47B2-872F-9AED7996958D}");
  TSkinColor *found = handler.FindColorByGuid(divider);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name, "clQVItemDivider");
  EXPECT_EQ(found, handler.GetColorItem(28));
  EXPECT_EQ(handler.FindColorByGuid(QUuid("{FF3F16D2-87F0-47B2-872F-9AED7996958E}")), nullptr);

  // The record reads the variable, so a changed skin shows at once.
  const TColor saved = clQVItemDivider;
  clQVItemDivider = 0x123456;
  EXPECT_EQ(found->GetColor(), 0x123456);
  clQVItemDivider = saved;
  EXPECT_EQ(TSkinColor(QUuid(), "none", nullptr).GetColor(), clNone);
}

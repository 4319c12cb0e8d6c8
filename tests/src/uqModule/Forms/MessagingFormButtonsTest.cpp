// The messaging form's buttons: the image module's 24-pixel list and the library's icons, also when the
// form was made before the module (the data module makes it first).
#include <gtest/gtest.h>

#include "Forms/MessagingForm.h"
#include "ToolsGui/KTToolsScoped.h"
#include "VclTestStartup.h"
#include "frames/QVImagesModule.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"

TEST(MessagingFormButtons, TakeTheImageModulesPictures) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  ASSERT_EQ(modQVImages, nullptr);
  TFormMessaging form;
  EXPECT_EQ(form.SendBtn->Icon(), nullptr);
  ASSERT_TRUE(KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, false));
  KTTools::TScopedPointerRef<TmodQVImages> images(&modQVImages);
  const struct {
    TfmeQVBitBtn *button;
    int image;
  } buttons[] = {{form.UpdateListBtn, 160}, {form.SendBtn, 159}, {form.btnClose, 61}};
  for (const auto &b : buttons) {
    SCOPED_TRACE(b.image);
    EXPECT_EQ(b.button->ImageIndex(), b.image);
    EXPECT_EQ(b.button->Images(), modQVImages->iml24x24);
    ASSERT_NE(b.button->Icon(), nullptr);
    EXPECT_EQ(b.button->Icon(), SkinHandler->GetIconLibrary()->FindByIndex(b.image));
  }
}

// The messaging form's buttons: the pictures of the image module's 24-pixel list, also when the form was
// made before the module (the data module makes it first).
#include <gtest/gtest.h>

#include "KTToolsScoped.h"
#include "MessagingForm.h"
#include "QVImagesModule.h"
#include "VclTestStartup.h"

TEST(MessagingFormButtons, TakeTheImageModulesPictures) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  ASSERT_EQ(modQVImages, nullptr);
  TFormMessaging form;
  EXPECT_TRUE(form.SendBtn->ShownImage().isNull());
  ASSERT_TRUE(KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, false));
  KTTools::TScopedPointerRef<TmodQVImages> images(&modQVImages);
  const struct {
    TBitBtn *button;
    int image;
  } buttons[] = {{form.UpdateListBtn, 160}, {form.SendBtn, 159}, {form.btnClose, 61}};
  for (const auto &b : buttons) {
    SCOPED_TRACE(b.image);
    EXPECT_EQ(b.button->ImageIndex(), b.image);
    EXPECT_EQ(b.button->Images(), modQVImages->iml24x24);
    const QImage shown = b.button->ShownImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, modQVImages->iml24x24->Image(b.image));
  }
}

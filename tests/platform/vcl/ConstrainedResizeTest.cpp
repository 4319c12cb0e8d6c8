// Tests of the limits a control's new size keeps: the constraints, the control's own ConstrainedResize
// (an auto-sized side fixed to its content) and OnConstrainedResize, for direct sizing and alignment.
#include "VclTestSupport.h"

namespace {

using ConstrainedResizeTest = VclTest;

// Fixes its height to its content, as the auto-sized frames do.
class TContentHeightControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  int ContentHeight = 24;

 protected:
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override {
    MinHeight = std::max(MinHeight, ContentHeight);
    MaxHeight = MinHeight;
    TCustomControl::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
  }
};

TEST_F(ConstrainedResizeTest, TheControlAndItsHandlerLimitEveryNewSize) {
  TTestForm form(400, 300);
  auto *control = new TContentHeightControl(&form);
  control->SetParent(&form);
  control->Constraints()->SetMinWidth(30);
  std::vector<std::tuple<int, int, int, int>> seen;
  int handlerMaxWidth = 0;
  control->OnConstrainedResize = [&](TObject *, int &minW, int &minH, int &maxW, int &maxH) {
    seen.emplace_back(minW, minH, maxW, maxH);
    if (handlerMaxWidth) maxW = handlerMaxWidth;
  };

  struct Case {
    const char *name;
    int width, height, handlerMaxWidth;
    int expectedWidth, expectedHeight;
  };
  const Case cases[] = {
      {"taller than the content", 100, 80, 0, 100, 24},
      {"lower than the content", 100, 5, 0, 100, 24},
      {"narrower than the constraint", 10, 24, 0, 30, 24},
      {"wider than the handler allows", 120, 24, 50, 50, 24},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    handlerMaxWidth = c.handlerMaxWidth;
    seen.clear();
    control->SetBounds(0, 0, c.width, c.height);
    EXPECT_EQ(control->Width(), c.expectedWidth);
    EXPECT_EQ(control->Height(), c.expectedHeight);
    ASSERT_FALSE(seen.empty());
    // The handler sees the constraints after the control's own limits.
    EXPECT_EQ(seen.front(), std::make_tuple(30, 24, 0, 24));
  }

  // Alignment asks for the parent's height; the content height stays.
  handlerMaxWidth = 0;
  control->SetAlign(alClient);
  EXPECT_EQ(control->Width(), form.ClientWidth());
  EXPECT_EQ(control->Height(), 24);
  control->ContentHeight = 40;
  control->SetHeight(0);
  EXPECT_EQ(control->Height(), 40);
}

}  // namespace

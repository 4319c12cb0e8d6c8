// The image data module.
#include "QVImagesModule.h"

TmodQVImages *modQVImages = nullptr;

namespace {

template <typename T>
T *MakeList(TComponent *owner, const char *name, int width, int height) {
  auto *list = new T(owner);
  list->SetName(QLatin1String(name));
  list->SetSize(width, height);
  return list;
}

}  // namespace

TmodQVImages::TmodQVImages(TComponent *AOwner)
    : TDataModule(AOwner),
      InfoBtnImageList(MakeList<TImageList>(this, "InfoBtnImageList", 8, 12)),
      iml16x16(MakeList<TZeltIconImageList>(this, "iml16x16", 16, 16)),
      iml24x24(MakeList<TZeltIconImageList>(this, "iml24x24", 24, 24)),
      iml32x32(MakeList<TImageList>(this, "iml32x32", 32, 32)),
      iml16x16Transparent(MakeList<TImageList>(this, "iml16x16Transparent", 16, 16)),
      PointsLabelImageList(MakeList<TImageList>(this, "PointsLabelImageList", 19, 19)),
      iml11x11(MakeList<TImageList>(this, "iml11x11", 11, 11)),
      VariableImageList(MakeList<TImageList>(this, "VariableImageList", 25, 25)) {
  SetName(QStringLiteral("modQVImages"));
  // The lists made above are part of the load that AfterConstruction ends.
  BeginLoading();
}

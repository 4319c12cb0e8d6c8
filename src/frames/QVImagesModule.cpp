// The image data module.
#include "frames/QVImagesModule.h"

#include <QPointer>
#include <vector>

#include "frames/QVBitBtnFrame.h"

TmodQVImages *modQVImages = nullptr;

namespace {

// Buttons that asked for a picture while there was no module.
std::vector<QPointer<TBitBtn>> &WaitingButtons() {
  static std::vector<QPointer<TBitBtn>> buttons;
  return buttons;
}

std::vector<QPointer<TfmeQVBitBtn>> &WaitingSkinnedButtons() {
  static std::vector<QPointer<TfmeQVBitBtn>> buttons;
  return buttons;
}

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

TmodQVImages::~TmodQVImages() {
  if (modQVImages == this) modQVImages = nullptr;
}

void TmodQVImages::AfterConstruction() {
  TDataModule::AfterConstruction();
  std::vector<QPointer<TBitBtn>> waiting;
  waiting.swap(WaitingButtons());
  for (const QPointer<TBitBtn> &button : waiting)
    if (button) button->SetImages(ButtonImages());
  std::vector<QPointer<TfmeQVBitBtn>> skinned;
  skinned.swap(WaitingSkinnedButtons());
  for (const QPointer<TfmeQVBitBtn> &button : skinned)
    if (button) button->SetImages(iml24x24);
}

TCustomImageList *TmodQVImages::ButtonImages() {
  if (iml24x24->Count() == 0) iml24x24->FillImages();
  return iml24x24;
}

void SetButtonImage(TBitBtn *button, int imageIndex) {
  if (!button) return;
  button->SetImageIndex(imageIndex);
  if (modQVImages) {
    button->SetImages(modQVImages->ButtonImages());
    return;
  }
  std::vector<QPointer<TBitBtn>> &waiting = WaitingButtons();
  std::erase_if(waiting, [button](const QPointer<TBitBtn> &b) { return b.isNull() || b == button; });
  waiting.emplace_back(button);
}

void SetButtonImages(TfmeQVBitBtn *button) {
  if (!button) return;
  if (modQVImages) {
    button->SetImages(modQVImages->iml24x24);
    return;
  }
  std::vector<QPointer<TfmeQVBitBtn>> &waiting = WaitingSkinnedButtons();
  std::erase_if(waiting, [button](const QPointer<TfmeQVBitBtn> &b) { return b.isNull() || b == button; });
  waiting.emplace_back(button);
}

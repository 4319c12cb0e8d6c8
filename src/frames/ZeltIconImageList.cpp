// The icon image list.
#include "frames/ZeltIconImageList.h"

#include <algorithm>
#include <memory>

#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"

using ZeltIconFactory::TZeltIcon;
using ZeltIconFactory::TZeltIconLibrary;

TZeltIconImageList::TZeltIconImageList(TComponent *AOwner) : TCustomImageList(AOwner) {}

void TZeltIconImageList::Loaded() {
  TCustomImageList::Loaded();
  UpdateImages();
}

void TZeltIconImageList::UpdateImages() {
  if (HasState(csDesigning)) FillImages();
}

void TZeltIconImageList::ReloadImages() {
  if (SkinHandler) SkinHandler->LoadIconLibrary();
  UpdateImages();
}

bool TZeltIconImageList::FillImages() {
  const TZeltIconLibrary *library = SkinHandler ? SkinHandler->GetIconLibrary() : nullptr;
  if (!library) return false;
  int32_t highest = -1;
  for (int32_t i = 0; i < library->Count(); ++i) highest = std::max(highest, library->Items(i)->index);
  highest = std::min(highest, kMaxIconImages);
  Clear();
  for (int32_t i = 0; i <= highest; ++i) {
    TZeltIcon *icon = library->FindByIndex(i);
    std::unique_ptr<TBitmap> bitmap(icon ? icon->CreateIconBitmap(Width(), Height(), clQVBtnFace) : nullptr);
    if (!bitmap) {
      // A hole in the index range (or an icon that cannot be drawn at this size) keeps its place.
      bitmap.reset(ZeltIconFactory::CreateSolidBitmap(Width(), Height(), clFuchsia));
    }
    Add(bitmap.get(), nullptr);
  }
  return true;
}

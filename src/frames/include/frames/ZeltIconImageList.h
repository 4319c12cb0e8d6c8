// An image list whose image i is the vector icon of index i of the skin handler's icon library. It fills
// itself only while being designed; at run time it stays empty and the skinned controls, which take it only
// as the sign that an icon is wanted, draw the icon of the same index straight from the library.
#pragma once

#include "vcl/Controls.h"

class TZeltIconImageList : public TCustomImageList {
  Q_OBJECT
 public:
  explicit TZeltIconImageList(TComponent *AOwner);

  // Rebuilds the pictures from the library (FillImages), but only while the list is being designed.
  virtual void UpdateImages();
  // Reloads the skin handler's icon library from its resource, then UpdateImages.
  virtual void ReloadImages();

  // Rebuilds the pictures whatever the component state: image i becomes the icon of index i drawn framed,
  // enabled and not hot on the current clQVBtnFace, and an index without icon a fuchsia square. Nothing
  // happens (the list is not even cleared) without a skin handler or without its library. Answers whether
  // the list was rebuilt. Indexes above kMaxIconImages are left out.
  bool FillImages();

  // The highest index the list takes an image for (a library is outside input; its indexes are not trusted
  // as a count of pictures to make).
  static constexpr int32_t kMaxIconImages = 9999;

 protected:
  // The inherited Loaded, then UpdateImages.
  void Loaded() override;
};

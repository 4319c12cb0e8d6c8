// The skinned push and split button every form uses: a rounded, gradient-filled face with an optional
// coloured indicator bar at its left, an icon of the skin handler's icon library, a caption and an optional
// drop-down part. It sizes itself to its content when AutoHeight or AutoWidth is set.
#pragma once

#include <memory>

#include "frames/CustomButtonFrame.h"
#include "frames/QVFrameSkinParts.h"
#include "frames/QVSkinHandler.h"

namespace ZeltIconFactory {
class TZeltIcon;
}

class TfmeQVBitBtn;

// The indicator bar at the button's left edge.
class TQVBitBtnIndicator : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)

 public:
  explicit TQVBitBtnIndicator(TfmeQVBitBtn *owner);
  TfmeQVBitBtn *Owner() const { return FOwner; }
  TColor Color() const { return FColor; }
  bool Visible() const { return FVisible; }
  int Width() const { return FWidth; }
  // Each setter stores a changed value and has the button measure again; a width below 3 is stored as 3.
  void SetColor(TColor value);
  void SetVisible(bool value);
  void SetWidth(int value);
  // Copies the three values and tells the button once.
  void Assign(const TQVBitBtnIndicator &source);

 private:
  void Changed();

  TfmeQVBitBtn *FOwner;
  TColor FColor;
  bool FVisible = false;
  int FWidth;
};

// The action link of the image button: the action's image index as well.
class TfmeQVBitBtnActionLink : public TfmeCustomButtonControlActionLink {
 public:
  explicit TfmeQVBitBtnActionLink(TControl *client);
  bool IsCheckedLinked() const override { return true; }
  bool IsImageIndexLinked() const override { return true; }
  void SetImageIndex(int value) override;

 protected:
  void AssignClient(QObject *client) override;

 private:
  TfmeQVBitBtn *FButton = nullptr;
};

class TfmeQVBitBtn : public TfmeCustomButton {
  Q_OBJECT
  Q_PROPERTY(bool AutoHeight READ GetAutoHeight WRITE SetAutoHeight)
  Q_PROPERTY(bool AutoWidth READ GetAutoWidth WRITE SetAutoWidth)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
  Q_PROPERTY(bool Default READ Default WRITE SetDefault)
  Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
  Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
  Q_PROPERTY(int Spacing READ GetSpacing WRITE SetSpacing)
  Q_PROPERTY(TQVFrameSpacers *Indents READ Indents WRITE SetIndents)
  Q_PROPERTY(TQVBitBtnIndicator *Indicator READ Indicator WRITE SetIndicator)
  Q_PROPERTY(TQVFrameOverlay *Overlay READ Overlay WRITE SetOverlay)
  Q_PROPERTY(TQVFramePrefix *Prefix READ Prefix WRITE SetPrefix)
  Q_PROPERTY(TQVFrameSpacers *Spacers READ Spacers WRITE SetSpacers)
  Q_PROPERTY(TQVFrameSuffix *Suffix READ Suffix WRITE SetSuffix)
  Q_PROPERTY(TQVFrameWorkspace *Workspace READ Workspace WRITE SetWorkspace)

 public:
  explicit TfmeQVBitBtn(TComponent *AOwner);
  ~TfmeQVBitBtn() override;

  TColor BackColor() const { return FBackColor; }
  bool Flat() const { return FFlat; }
  ZeltIconFactory::TZeltIcon *Icon() const { return FIcon; }
  int ImageIndex() const { return FImageIndex; }
  TCustomImageList *Images() const { return FImages; }
  TQVFrameSpacers *Indents() const { return FIndents.get(); }
  TQVBitBtnIndicator *Indicator() const { return FIndicator.get(); }
  TQVFrameOverlay *Overlay() const { return FParts->Overlay(); }
  TQVFramePrefix *Prefix() const { return FParts->Prefix(); }
  TSkinStyle SkinStyle() const { return FSkinStyle; }
  TQVFrameSpacers *Spacers() const { return FParts->Spacers(); }
  TQVFrameSuffix *Suffix() const { return FParts->Suffix(); }
  TQVFrameWorkspace *Workspace() const { return FParts->Workspace(); }

  // The icon box: the image list's size scaled, when an icon was found; else 0.
  virtual int GetImageHeight();
  virtual int GetImageWidth();
  virtual int GetIndicatorWidth();
  // The gap between icon and caption, scaled to the screen.
  virtual int GetSpacing() const;
  virtual void SetBackColor(TColor value);
  virtual void SetFlat(bool value);
  virtual void SetImageIndex(int value);
  virtual void SetImages(TCustomImageList *value);
  // The skin objects' setters copy the given object into the button's own.
  virtual void SetIndents(TQVFrameSpacers *value);
  virtual void SetIndicator(TQVBitBtnIndicator *value);
  virtual void SetOverlay(TQVFrameOverlay *value);
  virtual void SetPrefix(TQVFramePrefix *value);
  virtual void SetSkinStyle(TSkinStyle value);
  virtual void SetSpacers(TQVFrameSpacers *value);
  virtual void SetSpacing(int value);
  virtual void SetSuffix(TQVFrameSuffix *value);
  virtual void SetWorkspace(TQVFrameWorkspace *value);
  virtual void ImageListChange(TObject *Sender);
  // Looks the icon up in the skin handler's library; the image list's own pictures are never drawn.
  virtual void ResolveIcon();
  virtual int GetContentHeight();
  virtual int GetContentWidth();
  virtual GenericTools::TBounds GetOverlayBounds();
  // The content's size with the spacers, prefix and suffix: the sizes AutoHeight and AutoWidth fix.
  int CalcAutoHeight();
  int CalcAutoWidth();

  // Sets up the button in one update bracket.
  void SetButton(const QString &caption, int imageIndex, TCustomImageList *images, int modalResult,
                 bool isDefault, bool isCancel, TAlignment alignment);

  // Applies the bounds again so that an auto-sized side follows its content at once.
  void AdjustSize() override;
  void AdjustClientRect(TRect &rect) const override;
  void ClearEvents() override;
  void WndProc(TMessage &Message) override;

 protected:
  void Notification(TComponent *component, TOperation operation) override;
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaintPre() override;
  void DoPaint() override;
  void DoSetDropDownRect(TRect &Rect) override;
  std::unique_ptr<TControlActionLink> CreateActionLink() override;
  void ActionChange(TObject *Sender, bool CheckDefaults) override;

 private:
  void Resized();

  TColor FBackColor = 0x1FFFFFFF;
  bool FFlat = false;
  ZeltIconFactory::TZeltIcon *FIcon = nullptr;
  int FImageIndex = -1;
  TCustomImageList *FImages = nullptr;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  std::unique_ptr<TQVFrameSpacers> FIndents;
  std::unique_ptr<TQVBitBtnIndicator> FIndicator;
  TSkinStyle FSkinStyle = TSkinStyle::Standard;
  int FSpacing = 5;
  std::unique_ptr<TQVFrameSkinParts> FParts;
};

// The skin property objects of the skinned frames: the decoration a frame publishes as sub-objects that
// forms set by path ("Spacers.Left.Visible", "Indents.All.Size"): coloured spacer strips and indents, thin
// border lines, the workspace (content area with a maximum size and an alignment), the placeholder text of
// an empty field, the keyword overlay, the badge and the buttons of a group-box header.
//
// Each object belongs to one frame and tells it when a property changes; unless a class says otherwise the
// frame then adjusts its size, measures itself again and realigns its children, in this order. Sizes are
// stored in design pixels (96 per inch) and read scaled to the screen.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "ToolsGui/GenericToolsWindow.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

class TfmeCustomControl;

// Stores a new value of a skin object; false, storing nothing, when it is the present one. The setters that
// tell their frame of a change only are `if (StoreNew(FText, value)) Changed();`.
template <typename T>
bool StoreNew(T &field, const T &value) {
  if (field == value) return false;
  field = value;
  return true;
}

// Where content sits inside a larger space, across and down.
class TQVFramePosition : public QObject {
  Q_OBJECT
 public:
  enum class TQVFramePositionHorz { Left, Center, Right };
  Q_ENUM(TQVFramePositionHorz)
  enum class TQVFramePositionVert { Top, Center, Bottom };
  Q_ENUM(TQVFramePositionVert)

 private:
  Q_PROPERTY(TQVFramePositionHorz Horizontal READ Horizontal WRITE SetHorizontal)
  Q_PROPERTY(TQVFramePositionVert Vertical READ Vertical WRITE SetVertical)

 public:
  explicit TQVFramePosition(TfmeCustomControl *owner) : FOwner(owner) {}
  TfmeCustomControl *Owner() const { return FOwner; }
  TQVFramePositionHorz Horizontal() const { return FHorizontal; }
  TQVFramePositionVert Vertical() const { return FVertical; }
  void SetHorizontal(TQVFramePositionHorz value) {
    if (StoreNew(FHorizontal, value)) Changed();
  }
  void SetVertical(TQVFramePositionVert value) {
    if (StoreNew(FVertical, value)) Changed();
  }
  // Takes both values, then tells the owner once.
  void Assign(const TQVFramePosition &source);

 private:
  // The owner adjusts its size and measures again (no realign).
  void Changed();

  TfmeCustomControl *FOwner;
  TQVFramePositionHorz FHorizontal = TQVFramePositionHorz::Left;
  TQVFramePositionVert FVertical = TQVFramePositionVert::Top;
};

using TQVFramePositionHorz = TQVFramePosition::TQVFramePositionHorz;
using TQVFramePositionVert = TQVFramePosition::TQVFramePositionVert;

class TQVFrameSpacers;

// One coloured strip along one edge of a frame.
class TQVFrameSpacer : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(int Size READ Size WRITE SetSize)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

 public:
  explicit TQVFrameSpacer(TQVFrameSpacers *owner);
  TQVFrameSpacers *Owner() const { return FOwner; }
  TColor Color() const { return FColor; }
  // The thickness scaled to the screen; StoredSize is the design value.
  int Size() const;
  int StoredSize() const { return FSize; }
  bool Visible() const { return FVisible; }
  // The scaled size when visible, else 0: the space the strip takes.
  int VisibleSize() const { return FVisible ? Size() : 0; }
  // Setting a property of the set's All spacer sets it on the four sides as well (in one update bracket
  // of the frame), except while the frame is read from its form resource: the sides keep their own values.
  void SetColor(TColor value);
  void SetSize(int value);  // a negative size is stored as 0
  void SetVisible(bool value);
  // Copies colour, design size and visibility, then tells the frame.
  void Assign(const TQVFrameSpacer &source);

 protected:
  TColor FColor;
  int FSize = 6;
  bool FVisible = false;

 private:
  void Changed();
  // Runs the same setter on the four sides when this is the All spacer.
  void PassToSides(const std::function<void(TQVFrameSpacer &)> &apply);

  TQVFrameSpacers *FOwner;
};

// A spacer of a panel: the work space's grey by default.
class TQVPanelSpacer : public TQVFrameSpacer {
  Q_OBJECT
 public:
  explicit TQVPanelSpacer(TQVFrameSpacers *owner);
};

// An inner distance, visible by default.
class TQVFrameIndent : public TQVFrameSpacer {
  Q_OBJECT
 public:
  explicit TQVFrameIndent(TQVFrameSpacers *owner);
};

// The five spacers of a frame: All (which passes its settings to the sides) and the four edges.
class TQVFrameSpacers : public QObject {
  Q_OBJECT
  Q_PROPERTY(TQVFrameSpacer *All READ All WRITE SetAll)
  Q_PROPERTY(TQVFrameSpacer *Bottom READ Bottom WRITE SetBottom)
  Q_PROPERTY(TQVFrameSpacer *Left READ Left WRITE SetLeft)
  Q_PROPERTY(TQVFrameSpacer *Right READ Right WRITE SetRight)
  Q_PROPERTY(TQVFrameSpacer *Top READ Top WRITE SetTop)

 public:
  explicit TQVFrameSpacers(TfmeCustomControl *owner);
  ~TQVFrameSpacers() override;
  TfmeCustomControl *Owner() const { return FOwner; }
  TQVFrameSpacer *All() const { return FAll.get(); }
  TQVFrameSpacer *Bottom() const { return FBottom.get(); }
  TQVFrameSpacer *Left() const { return FLeft.get(); }
  TQVFrameSpacer *Right() const { return FRight.get(); }
  TQVFrameSpacer *Top() const { return FTop.get(); }
  // The setters copy the given spacer into the set's own one.
  virtual void SetAll(TQVFrameSpacer *value);
  virtual void SetBottom(TQVFrameSpacer *value);
  virtual void SetLeft(TQVFrameSpacer *value);
  virtual void SetRight(TQVFrameSpacer *value);
  virtual void SetTop(TQVFrameSpacer *value);
  // Assigns All, Bottom, Left, Right, Top in this order.
  void Assign(const TQVFrameSpacers &source);

  // The scaled sizes of the visible top and bottom (height) or left and right (width) spacers.
  virtual int GetHeight() const;
  virtual int GetWidth() const;
  // Moves each edge of the rectangle inwards by its visible spacer's scaled size.
  virtual void AdjustRect(TRect &rect) const;
  // Fills the visible strips of the rectangle on the frame's canvas: left, right, top, bottom.
  virtual void Paint(const TRect &rect) const;

 protected:
  // For the sets of other spacer kinds: they create the spacers in their own constructor.
  struct TDeferCreation {};
  TQVFrameSpacers(TfmeCustomControl *owner, TDeferCreation);
  // Creates All, Bottom, Left, Right and Top, in this order, through CreateSpacer.
  void CreateSpacers();
  virtual std::unique_ptr<TQVFrameSpacer> CreateSpacer();

 private:
  TfmeCustomControl *FOwner;
  std::unique_ptr<TQVFrameSpacer> FAll, FBottom, FLeft, FRight, FTop;
};

class TQVPanelSpacers : public TQVFrameSpacers {
  Q_OBJECT
 public:
  explicit TQVPanelSpacers(TfmeCustomControl *owner);

 protected:
  std::unique_ptr<TQVFrameSpacer> CreateSpacer() override;
};

class TQVFrameIndents : public TQVFrameSpacers {
  Q_OBJECT
 public:
  explicit TQVFrameIndents(TfmeCustomControl *owner);

 protected:
  std::unique_ptr<TQVFrameSpacer> CreateSpacer() override;
};

// One-pixel lines along the edges of a frame, in the skin's shadow colour.
class TQVFrameBorders : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Bottom READ Bottom WRITE SetBottom)
  Q_PROPERTY(bool Left READ Left WRITE SetLeft)
  Q_PROPERTY(bool Right READ Right WRITE SetRight)
  Q_PROPERTY(bool Top READ Top WRITE SetTop)

 public:
  explicit TQVFrameBorders(TfmeCustomControl *owner) : FOwner(owner) {}
  TfmeCustomControl *Owner() const { return FOwner; }
  bool Bottom() const { return FBottom; }
  bool Left() const { return FLeft; }
  bool Right() const { return FRight; }
  bool Top() const { return FTop; }
  // Each setter tells the frame, also when the value stays.
  void SetBottom(bool value);
  void SetLeft(bool value);
  void SetRight(bool value);
  void SetTop(bool value);
  // All four flags, then one notification.
  virtual void SetBorders(bool left, bool top, bool right, bool bottom);
  void SetAllBorders(bool value) { SetBorders(value, value, value, value); }
  bool HasAllBorders() const { return FBottom && FLeft && FRight && FTop; }
  void Assign(const TQVFrameBorders &source);
  // Moves each edge with a line inwards by its line's thickness.
  virtual void AdjustRect(TRect &rect) const;
  // The outline when all four are set, else one line per set edge.
  virtual void Paint(const TRect &rect) const;

 protected:
  void Changed();
  // The pixels each set edge takes.
  virtual int EdgeThickness() const { return 1; }

  bool FBottom = true, FLeft = true, FRight = true, FTop = true;

 private:
  TfmeCustomControl *FOwner;
};

// The borders of an edit field: each set edge takes two pixels, the line drawn is one pixel.
class TQVEditBorders : public TQVFrameBorders {
  Q_OBJECT
 public:
  using TQVFrameBorders::TQVFrameBorders;

 protected:
  int EdgeThickness() const override { return 2; }
};

using TQVGetSizeEvent = std::function<int(QObject *Sender)>;

// The content area of a frame: an optional maximum size, the content's alignment inside the space when it
// is smaller, and the colour of the space around it.
class TQVFrameWorkspace : public QObject {
  Q_OBJECT
  Q_PROPERTY(TQVFramePosition *Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(int MaxHeight READ GetMaxHeight WRITE SetMaxHeight)
  Q_PROPERTY(int MaxWidth READ GetMaxWidth WRITE SetMaxWidth)

 public:
  // The frame passes its own content width and height as the minimum callbacks.
  TQVFrameWorkspace(TfmeCustomControl *owner, TQVGetSizeEvent onGetMinWidth, TQVGetSizeEvent onGetMinHeight);
  ~TQVFrameWorkspace() override;
  TfmeCustomControl *Owner() const { return FOwner; }
  TQVFramePosition *Alignment() const { return FAlignment.get(); }
  TColor Color() const { return FColor; }
  // The maxima scaled to the screen (0: no limit); the Stored ones are the design values.
  virtual int GetMaxHeight() const;
  virtual int GetMaxWidth() const;
  int StoredMaxHeight() const { return FMaxHeight; }
  int StoredMaxWidth() const { return FMaxWidth; }
  // The owner's minimum content size, at least 0; 0 without a callback.
  virtual int GetMinHeight() const;
  virtual int GetMinWidth() const;
  void SetAlignment(TQVFramePosition *value);
  // A paint-only change.
  void SetColor(TColor value);
  // Below 0 means no limit (0); a limit below the content's minimum becomes that minimum.
  virtual void SetMaxHeight(int value);
  virtual void SetMaxWidth(int value);
  // Copies the colour, the design maxima and the alignment.
  void Assign(const TQVFrameWorkspace &source);

  // Narrows the rectangle to the maxima, placed as Alignment says.
  virtual void AlignRect(TRect &rect) const;
  // Fills the space around the content with Color.
  virtual void PaintBackground(const TRect &content, const TRect &space) const;

  TQVGetSizeEvent OnGetMinHeight;
  TQVGetSizeEvent OnGetMinWidth;

 protected:
  // The owner adjusts its size and measures again (no realign).
  virtual void Changed();

 private:
  TfmeCustomControl *FOwner;
  std::unique_ptr<TQVFramePosition> FAlignment;
  TColor FColor = 0xEAEAEA;
  int FMaxHeight = 0;
  int FMaxWidth = 0;
};

// The grey italic placeholder of an empty field.
class TQVFrameFiller : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

 public:
  explicit TQVFrameFiller(TfmeCustomControl *owner) : FOwner(owner) {}
  TfmeCustomControl *Owner() const { return FOwner; }
  QString Text() const { return FText; }
  bool Visible() const { return FVisible; }
  void SetText(const QString &value) {
    if (StoreNew(FText, value)) Changed();
  }
  void SetVisible(bool value) {
    if (StoreNew(FVisible, value)) Changed();
  }
  void Assign(const TQVFrameFiller &source);
  virtual void Paint(const TRect &rect) const;

 private:
  void Changed();

  TfmeCustomControl *FOwner;
  QString FText;
  bool FVisible = false;
};

using TQVGetBoundsEvent = std::function<void(QObject *Sender, GenericTools::TBounds &Bounds)>;

// A keyword attached to the area of a frame.
class TQVFrameOverlay : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Keyword READ Keyword WRITE SetKeyword)

 public:
  TQVFrameOverlay(TfmeCustomControl *owner, TQVGetBoundsEvent onGetBounds)
      : OnGetBounds(std::move(onGetBounds)), FOwner(owner) {}
  TfmeCustomControl *Owner() const { return FOwner; }
  QString Keyword() const { return FKeyword; }
  void SetKeyword(const QString &value) { FKeyword = value; }
  // Copies the keyword only.
  void Assign(const TQVFrameOverlay &source) { FKeyword = source.FKeyword; }
  // The area the callback gives; an empty one without a callback.
  virtual GenericTools::TBounds GetBounds();

  TQVGetBoundsEvent OnGetBounds;

 private:
  TfmeCustomControl *FOwner;
  QString FKeyword;
};

// The frame's client rectangle, less the visible spacers when given, in the client coordinates of the
// frame's form; an empty rectangle without a frame.
GenericTools::TBounds CalcOverlayBounds(TfmeCustomControl *frame, const TQVFrameSpacers *spacers);

// A pill-shaped label with a caption, drawn by its frame beside the frame's own caption.
class TQVFrameBadge : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool CaptionBold READ CaptionBold WRITE SetCaptionBold)
  Q_PROPERTY(int CaptionColor READ CaptionColor WRITE SetCaptionColor)
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

 public:
  explicit TQVFrameBadge(TfmeCustomControl *owner) : FOwner(owner) {}
  TfmeCustomControl *Owner() const { return FOwner; }
  QString Caption() const { return FCaption; }
  bool CaptionBold() const { return FCaptionBold; }
  TColor CaptionColor() const { return FCaptionColor; }
  TColor Color() const { return FColor; }
  bool Enabled() const { return FEnabled; }
  bool Visible() const { return FVisible; }
  // The owner sets the height before it measures or paints.
  int Height() const { return FHeight; }
  void SetHeight(int value) { FHeight = value; }
  // Each setter stores and tells the owner (size and repaint), also when the value stays.
  void SetCaption(const QString &value);
  void SetCaptionBold(bool value);
  void SetCaptionColor(TColor value);
  void SetColor(TColor value);
  void SetEnabled(bool value);
  void SetVisible(bool value);
  // Copies every value, without telling the owner.
  void Assign(const TQVFrameBadge &source);
  // The width the badge takes: caption width + Height; 0 when invisible.
  int GetWidth() { return Paint(0, 0, true); }
  // Draws the badge with its left end at (x, y) unless measuring; the width it takes.
  virtual int Paint(int x, int y, bool measureOnly);

 private:
  void Changed();

  TfmeCustomControl *FOwner;
  QString FCaption;
  bool FCaptionBold = false;
  TColor FCaptionColor = 0xFFFFFF;
  TColor FColor = 0x9C5442;
  bool FEnabled = true;
  int FHeight = 0;
  bool FVisible = false;
};

// The place and switches of one small button in a group-box header; the owner sets the place.
class TQVGroupBoxButton : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

 public:
  explicit TQVGroupBoxButton(TfmeCustomControl *owner) : FOwner(owner) {}
  TfmeCustomControl *Owner() const { return FOwner; }
  bool Enabled() const { return FEnabled; }
  bool Visible() const { return FVisible; }
  // Both re-measure the owner when the value changes.
  void SetEnabled(bool value);
  void SetVisible(bool value);
  void Assign(const TQVGroupBoxButton &source);
  TRect BoundsRect() const { return TRect(Left, Top, Left + Width, Top + Height); }

  int Left = 0, Top = 0, Width = 0, Height = 0;

 private:
  TfmeCustomControl *FOwner;
  bool FEnabled = true;
  bool FVisible = false;
};

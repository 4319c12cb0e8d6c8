// The skin objects a skinned button-like frame carries around its content: coloured spacers, a prefix and
// a suffix text block, the workspace and the overlay, with the steps every such frame takes with them.
#pragma once

#include <memory>

#include "frames/CustomControlFrame.h"
#include "frames/QVFrameAffix.h"
#include "frames/QVFrameProperties.h"

class TQVFrameSkinParts {
 public:
  using TSizeCall = std::function<int()>;
  // The workspace asks the two calls for its minimum width and height; the overlay takes its bounds from
  // the frame and the spacers.
  TQVFrameSkinParts(TfmeCustomControl *owner, TSizeCall contentWidth, TSizeCall contentHeight);
  ~TQVFrameSkinParts();

  TQVFrameOverlay *Overlay() const { return FOverlay.get(); }
  TQVFramePrefix *Prefix() const { return FPrefix.get(); }
  TQVFrameSpacers *Spacers() const { return FSpacers.get(); }
  TQVFrameSuffix *Suffix() const { return FSuffix.get(); }
  TQVFrameWorkspace *Workspace() const { return FWorkspace.get(); }

  // Spacers, prefix, suffix, then the workspace's alignment: the rectangle left for the content.
  void InsetRect(TRect &rect) const;
  // The backgrounds in the same order, from the client rectangle.
  void PaintBackgrounds(const TRect &client) const;
  // What the spacers and the prefix add to the content's height, and spacers, prefix and suffix to its width.
  int OuterHeight() const;
  int OuterWidth() const;
  // Offers the message to the prefix, then the suffix; true when one of them took it.
  bool HandleGroupMessage(TMessage &Message) const;

 private:
  TFrameSkinObjects Objects() const {
    return {FSpacers.get(), FPrefix.get(), FSuffix.get(), FWorkspace.get()};
  }

  TfmeCustomControl *FOwner;
  std::unique_ptr<TQVFrameOverlay> FOverlay;
  std::unique_ptr<TQVFramePrefix> FPrefix;
  std::unique_ptr<TQVFrameSpacers> FSpacers;
  std::unique_ptr<TQVFrameSuffix> FSuffix;
  std::unique_ptr<TQVFrameWorkspace> FWorkspace;
};

// The steps the skinned check box and radio button share: a glyph, a caption beside it, a height that
// always follows the content and a width that follows it with AutoWidth.
namespace QVStateFrame {
// The line height of "Yy" in the frame's font with 2 scaled pixels above and below, at least the glyph.
int ContentHeight(TfmeCustomControl *frame, int glyph);
// The caption's width in the frame's font; 0 without caption or canvas.
int CaptionWidth(TfmeCustomControl *frame, const QString &caption);
void FitResize(int autoHeight, bool autoWidth, int autoWidthValue, int &newWidth, int &newHeight);
void FitConstraints(int autoHeight, bool autoWidth, int autoWidthValue, int &MinWidth, int &MinHeight,
                    int &MaxWidth, int &MaxHeight);
// Fills the workspace: the frame's colour when it takes its parent's, else the skin's button face.
void FillBack(TCanvas *canvas, TfmeCustomControl *frame, const TRect &workspace);
// Draws the caption at tx, centred in the workspace's height (grey when disabled); the text's rectangle,
// all zero without caption.
TRect PaintCaption(TCanvas *canvas, TfmeCustomControl *frame, const QString &caption, int tx,
                   const TRect &workspace);
// The dotted focus frame around the caption while the frame has the focus on the active form.
void PaintFocus(TCanvas *canvas, TfmeCustomControl *frame, TRect text);
}  // namespace QVStateFrame

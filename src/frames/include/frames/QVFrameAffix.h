// The prefix and suffix text blocks of the skinned frames: a caption before the content (at the left or on
// top) and one after it (at the right), each on its own background. Sibling frames whose blocks share a
// non-zero GroupIndex give them one width, the widest of the group, so that the fields of a form line up;
// the frames ask each other for their widths through two registered window messages.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "frames/QVFrameProperties.h"
#include "vcl/Controls.h"

class TfmeCustomControl;

// The message numbers of the prefix and the suffix group query, the same in every unit.
UINT GetPrefixGroupMessage();
UINT GetSuffixGroupMessage();

// The common part of prefix and suffix; never made by itself.
class TQVFrameAffix : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool AutoWidth READ AutoWidth WRITE SetAutoWidth)
  Q_PROPERTY(int BackColor READ BackColor WRITE SetBackColor)
  Q_PROPERTY(bool Bold READ Bold WRITE SetBold)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int Gap READ Gap WRITE SetGap)
  Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
  Q_PROPERTY(int Indent READ Indent WRITE SetIndent)
  Q_PROPERTY(TQVFramePosition *Orientation READ Orientation WRITE SetOrientation)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(int Width READ GetWidth WRITE SetWidth)

 public:
  ~TQVFrameAffix() override;
  TfmeCustomControl *Owner() const { return FOwner; }
  bool AutoWidth() const { return FAutoWidth; }
  TColor BackColor() const { return FBackColor; }
  bool Bold() const { return FBold; }
  QString Caption() const { return FCaption; }
  // The gap between caption and content in design pixels; GetScaledGap is what it takes on the screen.
  int Gap() const { return FGap; }
  int GroupIndex() const { return FGroupIndex; }
  // Pixels, not scaled.
  int Indent() const { return FIndent; }
  TQVFramePosition *Orientation() const { return FOrientation.get(); }
  bool Visible() const { return FVisible; }
  // The fixed width used without AutoWidth.
  int StoredWidth() const { return FWidth; }
  UINT GroupMessage() const { return FGroupMessage; }

  // Copies every setting (the fixed width as stored), then tells the frame.
  virtual void Assign(const TQVFrameAffix &source);
  // The block's own width: 0 when invisible, the fixed width without AutoWidth, else the caption's width
  // in the block's font plus the scaled gap.
  virtual int MeasureWidth();
  virtual int GetScaledGap() const;
  // The widest own width among the siblings of the frame that share this block's group.
  virtual int GetGroupWidth();
  // The height of a caption line ("Yy") plus the scaled gap; 0 when invisible.
  virtual int MeasureHeight();
  // Text-drawing flags from Orientation: one line, no prefix, end ellipsis.
  virtual unsigned GetTextFlags() const;
  // The effective width: 0 when invisible, the group's width when grouped, else the own one.
  virtual int GetWidth();
  // The setters store a changed value and tell the frame (and a group's other members); a negative gap,
  // indent or width is stored as 0.
  virtual void SetAutoWidth(bool value);
  virtual void SetBackColor(TColor value);
  virtual void SetBold(bool value);
  virtual void SetCaption(const QString &value);
  virtual void SetGap(int value);
  virtual void SetGroupIndex(int value);
  virtual void SetIndent(int value);
  virtual void SetOrientation(TQVFramePosition *value);
  virtual void SetVisible(bool value);
  virtual void SetWidth(int value);
  // Takes the block's space out of the rectangle; returns how much it took.
  virtual int AdjustRect(TRect &rect) = 0;
  virtual void Paint(const TRect &rect) = 0;
  // Answers a sibling's group query with the own width: false for other messages, true without an answer
  // for another group.
  virtual bool HandleGroupMessage(TMessage &Message);

 protected:
  TQVFrameAffix(TfmeCustomControl *owner, UINT groupMessage);
  // The frame sizes, measures and realigns; then the group's other frames measure again.
  virtual void Changed();
  virtual void NotifyGroup();
  // The owner's canvas with the block's font; null without one.
  TCanvas *PrepareCanvas();
  // Fills the block's strip and draws the caption in `text`, the part of the strip the caption may use.
  void PaintBlock(const TRect &strip, TRect text);

  bool FAutoWidth = true;
  TColor FBackColor;
  bool FBold = true;
  QString FCaption;
  int FGap = 3;
  int FGroupIndex = 0;
  int FIndent = 3;

 private:
  template <typename T>
  void Store(T &field, const T &value) {
    if (StoreNew(field, value)) Changed();
  }

  TfmeCustomControl *FOwner;
  UINT FGroupMessage;
  std::unique_ptr<TQVFramePosition> FOrientation;
  bool FVisible = false;
  int FWidth = 0;
};

// The caption before the content: left of it, or above it (the default).
class TQVFramePrefix : public TQVFrameAffix {
  Q_OBJECT
 public:
  enum class TQVFramePrefixPosition { Left, Top };
  Q_ENUM(TQVFramePrefixPosition)

 private:
  Q_PROPERTY(TQVFramePrefixPosition Position READ Position WRITE SetPosition)

 public:
  explicit TQVFramePrefix(TfmeCustomControl *owner);
  TQVFramePrefixPosition Position() const { return FPosition; }
  virtual void SetPosition(TQVFramePrefixPosition value);
  // Also takes the position of a prefix.
  void Assign(const TQVFrameAffix &source) override;
  // 0 on top.
  int MeasureWidth() override;
  // 0 at the left.
  int MeasureHeight() override;
  int AdjustRect(TRect &rect) override;
  void Paint(const TRect &rect) override;

 private:
  TQVFramePrefixPosition FPosition = TQVFramePrefixPosition::Top;
};

using TQVFramePrefixPosition = TQVFramePrefix::TQVFramePrefixPosition;

// The caption after the content, at the right; plain by default.
class TQVFrameSuffix : public TQVFrameAffix {
  Q_OBJECT
 public:
  explicit TQVFrameSuffix(TfmeCustomControl *owner);
  int AdjustRect(TRect &rect) override;
  void Paint(const TRect &rect) override;
};

// The part of a frame's window procedure that answers the group queries: the prefix first, then the
// suffix; true when one of them took the message.
bool HandleAffixGroupMessages(TMessage &Message, TQVFrameAffix *prefix, TQVFrameAffix *suffix);

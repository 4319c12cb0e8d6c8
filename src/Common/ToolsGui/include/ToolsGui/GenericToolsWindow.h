// The parts of the generic tools that need the window layer: the rectangle type, the keyboard state, window
// subclassing and the window-message plug-in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "Tools/GenericTools.h"
#include "vcl/Controls.h"
#include "vcl/Messages.h"
#include "vcl/Types.h"

namespace GenericTools {

// Keyboard state as the application sees it at the moment of the call. Only the modifier keys (Shift 16,
// Ctrl 17, Alt 18 and their left/right codes) can be asked for; any other key reads as up.
bool IsKeyDown(int virtualKey);
// Where IsKeyDown reads the key state from: a probe that answers for a virtual key, in place of the
// application's keyboard (a test holds a key this way); an empty probe restores the keyboard.
void SetKeyStateProbe(std::function<bool(int virtualKey)> probe);
bool IsAltDown();
bool IsCtrlDown();
bool IsShiftDown();
bool IsCtrlShiftDown();

// A rectangle as left, top, width and height; every operation but SetRect keeps width and height at 0 or
// above.
class TBounds {
 public:
  TBounds() { Reset(); }
  TBounds(int32_t left, int32_t top, int32_t right, int32_t bottom) { SetCorners(left, top, right, bottom); }

  void Reset() { FLeft = FTop = FWidth = FHeight = 0; }
  void SetCorners(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Width and height as the rectangle has them, also when negative.
  void SetRect(const TRect &rect);
  // Left and top move out by dx and dy, width and height grow by twice that (a negative amount shrinks).
  void Inflate(int32_t dx, int32_t dy);

  int32_t GetLeft() const { return FLeft; }
  int32_t GetTop() const { return FTop; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  int32_t GetRight() const { return FLeft + FWidth; }
  TRect GetRect() const { return TRect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
  void SetLeft(int32_t value) { FLeft = value; }
  void SetTop(int32_t value) { FTop = value; }
  void SetWidth(int32_t value) { FWidth = std::max(0, value); }
  void SetHeight(int32_t value) { FHeight = std::max(0, value); }

 private:
  int32_t FLeft, FTop, FWidth, FHeight;
};

// ---- Window subclassing and the window-message plug-in ----

// A subclass procedure sees every message of the window before the window's own handling; it passes a
// message on with DefSubclassProc. The most recently installed procedure runs first. A procedure is named by
// the pair (procedure, identifier); installing the same pair again only replaces its reference data.
using TSubclassProc = LRESULT (*)(TControl *window, TMessage &message, uintptr_t idSubclass,
                                  uintptr_t refData);
// When the window is destroyed, each procedure still installed receives one WM_DESTROY (the window is then
// going away and must not be used beyond its address) and is removed.
bool SetWindowSubclass(TControl *window, TSubclassProc proc, uintptr_t idSubclass, uintptr_t refData);
bool RemoveWindowSubclass(TControl *window, TSubclassProc proc, uintptr_t idSubclass);
bool GetWindowSubclass(TControl *window, TSubclassProc proc, uintptr_t idSubclass, uintptr_t *refData);
// Hands the message to the next procedure of the chain, or to the window's own handling; returns the result.
LRESULT DefSubclassProc(TControl *window, TMessage &message);

// Subclasses one window and hands its messages to a handler before and a handler after the window's own
// handling. A before-handler that sets handled answers the message with the record's result instead.
class TWindowMessagePlugin {
 public:
  using TBeforeMessage = std::function<void(TWindowMessagePlugin *Sender, TMessage &Message, bool &Handled)>;
  using TAfterMessage = std::function<void(TWindowMessagePlugin *Sender, TMessage &Message)>;

  TWindowMessagePlugin() = default;
  TWindowMessagePlugin(const TWindowMessagePlugin &) = delete;
  TWindowMessagePlugin &operator=(const TWindowMessagePlugin &) = delete;
  virtual ~TWindowMessagePlugin() { Detach(); }

  virtual void DoBeforeMessage(TMessage &message, bool &handled) {
    if (FBefore) FBefore(this, message, handled);
  }
  virtual void DoAfterMessage(TMessage &message) {
    if (FAfter) FAfter(this, message);
  }
  // Detaches from an earlier window first; false when that or the subclassing fails.
  virtual bool Attach(TControl *window, TBeforeMessage before, TAfterMessage after);
  // True also when nothing is attached.
  virtual bool Detach();
  TControl *Window() const { return FWindow; }

 private:
  static LRESULT SubclassProc(TControl *window, TMessage &message, uintptr_t idSubclass, uintptr_t refData);
  TControl *FWindow = nullptr;
  TBeforeMessage FBefore;
  TAfterMessage FAfter;
};

}  // namespace GenericTools

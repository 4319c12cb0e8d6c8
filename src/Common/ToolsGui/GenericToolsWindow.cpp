// The rectangle type, the keyboard state, window subclassing on the window layer's message procedure, and the
// window-message plug-in on top of it.
#include "ToolsGui/GenericToolsWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace GenericTools {

void TBounds::SetCorners(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FLeft = left;
  FTop = top;
  FWidth = std::max(0, right - left);
  FHeight = std::max(0, bottom - top);
}

void TBounds::SetRect(const TRect &rect) {
  FLeft = rect.Left;
  FTop = rect.Top;
  FWidth = rect.Right - rect.Left;
  FHeight = rect.Bottom - rect.Top;
}

void TBounds::Inflate(int32_t dx, int32_t dy) {
  FLeft -= dx;
  FTop -= dy;
  FWidth = std::max(0, FWidth + 2 * dx);
  FHeight = std::max(0, FHeight + 2 * dy);
}

namespace {
std::function<bool(int)> &KeyStateProbe() {
  static std::function<bool(int)> probe;
  return probe;
}
}  // namespace

void SetKeyStateProbe(std::function<bool(int virtualKey)> probe) {
  KeyStateProbe() = std::move(probe);
}

bool IsKeyDown(int virtualKey) {
  if (KeyStateProbe()) return KeyStateProbe()(virtualKey);
  // qGuiApp is only a cast of the application instance: a console program (the server, the tools) has a
  // core application, which has no keyboard to ask.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return false;
  const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
  switch (virtualKey) {
    case 16:    // VK_SHIFT
    case 0xA0:  // VK_LSHIFT
    case 0xA1:  // VK_RSHIFT
      return modifiers.testFlag(Qt::ShiftModifier);
    case 17:    // VK_CONTROL
    case 0xA2:  // VK_LCONTROL
    case 0xA3:  // VK_RCONTROL
      return modifiers.testFlag(Qt::ControlModifier);
    case 18:    // VK_MENU
    case 0xA4:  // VK_LMENU
    case 0xA5:  // VK_RMENU
      return modifiers.testFlag(Qt::AltModifier);
    default:
      return false;
  }
}

bool IsAltDown() {
  return IsKeyDown(18);
}
bool IsCtrlDown() {
  return IsKeyDown(17);
}
bool IsShiftDown() {
  return IsKeyDown(16);
}
bool IsCtrlShiftDown() {
  return IsCtrlDown() && IsShiftDown();
}

namespace {

struct TSubclassEntry {
  TSubclassProc Proc;
  uintptr_t Id;
  uintptr_t RefData;
  bool Removed = false;
};
using TEntryPtr = std::shared_ptr<TSubclassEntry>;

// The chain of one window: its own message procedure as it was before the first subclass, and the
// installed procedures in the order they were installed.
struct TSubclassChain {
  std::function<void(TMessage &)> Original;
  std::vector<TEntryPtr> Entries;
};

// One message on its way down a chain: the procedures it still has to pass, newest first.
struct TCallFrame {
  TControl *Window;
  std::vector<TEntryPtr> Pending;
  size_t Next;
};

// Never destroyed: windows may still go away while the program's static objects are torn down.
std::map<TControl *, std::unique_ptr<TSubclassChain>> &Chains() {
  static auto *chains = new std::map<TControl *, std::unique_ptr<TSubclassChain>>;
  return *chains;
}

std::deque<TCallFrame> &CallStack() {
  static auto *stack = new std::deque<TCallFrame>;
  return *stack;
}

TSubclassChain *FindChain(TControl *window) {
  auto it = Chains().find(window);
  return it == Chains().end() ? nullptr : it->second.get();
}

void CallNext(TCallFrame &frame, TSubclassChain *chain, TMessage &message) {
  while (frame.Next < frame.Pending.size()) {
    const TEntryPtr entry = frame.Pending[frame.Next++];
    if (entry->Removed) continue;
    message.Result = entry->Proc(frame.Window, message, entry->Id, entry->RefData);
    return;
  }
  if (chain && chain->Original) chain->Original(message);
}

void RunChain(TControl *window, TMessage &message) {
  TSubclassChain *chain = FindChain(window);
  if (!chain) return;
  TCallFrame frame{window, {chain->Entries.rbegin(), chain->Entries.rend()}, 0};
  CallStack().push_back(frame);
  struct TPop {
    ~TPop() { CallStack().pop_back(); }
  } pop;
  CallNext(CallStack().back(), chain, message);
}

// The window itself is going away: every procedure still installed hears WM_DESTROY once.
void WindowDestroyed(TControl *window) {
  TSubclassChain *chain = FindChain(window);
  if (!chain) return;
  chain->Original = nullptr;
  const std::vector<TEntryPtr> entries(chain->Entries.rbegin(), chain->Entries.rend());
  for (const TEntryPtr &entry : entries) {
    if (entry->Removed) continue;
    TMessage destroy{WM_DESTROY, 0, 0, 0};
    entry->Proc(window, destroy, entry->Id, entry->RefData);
  }
  Chains().erase(window);
}

}  // namespace

bool SetWindowSubclass(TControl *window, TSubclassProc proc, uintptr_t idSubclass, uintptr_t refData) {
  if (!window || !proc) return false;
  TSubclassChain *chain = FindChain(window);
  if (!chain) {
    auto created = std::make_unique<TSubclassChain>();
    created->Original = window->WindowProc;
    QObject::connect(window, &QObject::destroyed, [window] { WindowDestroyed(window); });
    chain = created.get();
    Chains()[window] = std::move(created);
    window->WindowProc = [window](TMessage &m) { RunChain(window, m); };
  }
  for (const TEntryPtr &entry : chain->Entries)
    if (!entry->Removed && entry->Proc == proc && entry->Id == idSubclass) {
      entry->RefData = refData;
      return true;
    }
  chain->Entries.push_back(std::make_shared<TSubclassEntry>(TSubclassEntry{proc, idSubclass, refData}));
  return true;
}

bool RemoveWindowSubclass(TControl *window, TSubclassProc proc, uintptr_t idSubclass) {
  TSubclassChain *chain = FindChain(window);
  if (!chain) return false;
  auto &entries = chain->Entries;
  auto it = std::find_if(entries.begin(), entries.end(), [&](const TEntryPtr &e) {
    return !e->Removed && e->Proc == proc && e->Id == idSubclass;
  });
  if (it == entries.end()) return false;
  (*it)->Removed = true;  // a message on its way down the chain skips it from now on
  entries.erase(it);
  // The dispatcher stays in the window's procedure even when the chain is empty: a procedure may be removed
  // while the window is half destroyed (a frame freed by its form's destructor), when the window must not be
  // touched. An empty chain passes every message straight to the window's own procedure.
  return true;
}

bool GetWindowSubclass(TControl *window, TSubclassProc proc, uintptr_t idSubclass, uintptr_t *refData) {
  TSubclassChain *chain = FindChain(window);
  if (!chain) return false;
  for (const TEntryPtr &entry : chain->Entries)
    if (!entry->Removed && entry->Proc == proc && entry->Id == idSubclass) {
      if (refData) *refData = entry->RefData;
      return true;
    }
  return false;
}

LRESULT DefSubclassProc(TControl *window, TMessage &message) {
  auto &stack = CallStack();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (it->Window != window) continue;
    CallNext(*it, FindChain(window), message);
    return message.Result;
  }
  // Outside a chain call: the window's own handling.
  if (TSubclassChain *chain = FindChain(window)) {
    if (chain->Original) chain->Original(message);
  } else if (window) {
    window->WndProc(message);
  }
  return message.Result;
}

bool TWindowMessagePlugin::Attach(TControl *window, TBeforeMessage before, TAfterMessage after) {
  if (!Detach()) return false;
  if (!SetWindowSubclass(window, &TWindowMessagePlugin::SubclassProc, uintptr_t(this), 0)) return false;
  FWindow = window;
  FBefore = std::move(before);
  FAfter = std::move(after);
  return true;
}

bool TWindowMessagePlugin::Detach() {
  if (!FWindow) return true;
  if (!RemoveWindowSubclass(FWindow, &TWindowMessagePlugin::SubclassProc, uintptr_t(this))) return false;
  FWindow = nullptr;
  FBefore = nullptr;
  FAfter = nullptr;
  return true;
}

LRESULT TWindowMessagePlugin::SubclassProc(TControl *window, TMessage &message, uintptr_t idSubclass,
                                           uintptr_t) {
  auto *plugin = reinterpret_cast<TWindowMessagePlugin *>(idSubclass);
  if (message.Msg == WM_DESTROY && plugin && plugin->FWindow == window) {
    // The window goes away: pass the message on, then forget the window so Detach has nothing left to do.
    const LRESULT result = DefSubclassProc(window, message);
    RemoveWindowSubclass(window, &TWindowMessagePlugin::SubclassProc, idSubclass);
    plugin->FWindow = nullptr;
    plugin->FBefore = nullptr;
    plugin->FAfter = nullptr;
    return result;
  }
  if (plugin && plugin->FBefore) {
    TMessage record{message.Msg, message.WParam, message.LParam, 0};
    bool handled = false;
    plugin->DoBeforeMessage(record, handled);
    if (handled) return record.Result;
  }
  const LRESULT result = DefSubclassProc(window, message);
  if (plugin && plugin->FAfter) {
    TMessage record{message.Msg, message.WParam, message.LParam, result};
    plugin->DoAfterMessage(record);
  }
  return result;
}

}  // namespace GenericTools

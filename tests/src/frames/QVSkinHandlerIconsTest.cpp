// The skin handler's icon library: loaded from the built-in resource by the start-up, its check-box glyphs,
// a reload, and a program that does not carry the resource.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QResource>
#include <QSet>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>

#include "Tools/MessageTools.h"
#include "VclTestStartup.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"

using ZeltIconFactory::TZeltIcon;
using ZeltIconFactory::TZeltIconLibrary;

namespace {

// The glyph getters with the icon number each must hold.
struct TGlyphCase {
  const char *Name;
  TZeltIcon *(TSkinHandler::*Get)() const;
  int32_t Index;
};
const TGlyphCase kGlyphs[] = {
    {"checked", &TSkinHandler::GetCheckedGlyph, 233},
    {"grayed checked", &TSkinHandler::GetGrayedCheckedGlyph, 606},
    {"unchecked", &TSkinHandler::GetUncheckedGlyph, 604},
    {"grayed unchecked", &TSkinHandler::GetGrayedUncheckedGlyph, 605},
};

// The ids of this process's threads, as the system lists them.
QSet<QString> ThreadsOfThisProcess() {
  const QStringList ids =
      QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  return QSet<QString>(ids.begin(), ids.end());
}

// Every glyph is the first icon of its number in the handler's current library (reading the icon's fields
// also shows, under the address sanitizer, that it is not a freed one).
void ExpectGlyphsOfCurrentLibrary(const TSkinHandler &handler) {
  const TZeltIconLibrary *library = handler.GetIconLibrary();
  ASSERT_NE(library, nullptr);
  for (const TGlyphCase &c : kGlyphs) {
    TZeltIcon *glyph = (handler.*c.Get)();
    ASSERT_NE(glyph, nullptr) << c.Name;
    EXPECT_EQ(glyph->index, c.Index) << c.Name;
    EXPECT_EQ(glyph, library->FindByIndex(c.Index)) << c.Name;
  }
}

}  // namespace

// The resource's initialiser of the built-in library (target ZeltIconLib).
int qInitResources_iconlib();
int qCleanupResources_iconlib();

TEST(SkinIcons, TheStartupHandlerHasTheBuiltInLibraryAndItsGlyphs) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  ASSERT_NE(SkinHandler, nullptr);
  const TZeltIconLibrary *library = SkinHandler->GetIconLibrary();
  ASSERT_NE(library, nullptr);
  // Icons the program's forms name: the logo, the wizard's server picture, the dialog's OK button.
  for (int32_t index : {546, 438, 58}) {
    ASSERT_NE(library->FindByIndex(index), nullptr) << index;
    EXPECT_EQ(library->FindByIndex(index)->index, index);
  }
  ExpectGlyphsOfCurrentLibrary(*SkinHandler);
}

TEST(SkinIcons, AReloadReplacesEveryGlyphWithAnIconOfTheNewLibrary) {
  TSkinHandler handler;
  const uint32_t generation = handler.GetIconLibrary()->Generation();
  const int32_t count = handler.GetIconLibrary()->Count();
  ExpectGlyphsOfCurrentLibrary(handler);
  EXPECT_TRUE(handler.LoadIconLibrary());
  EXPECT_GT(handler.GetIconLibrary()->Generation(), generation);
  EXPECT_EQ(handler.GetIconLibrary()->Count(), count);
  ExpectGlyphsOfCurrentLibrary(handler);
}

// The library read ahead at the program's start is taken by the next handler, glyphs included: with the
// resource gone once the read has ended, that library is the only way to them. The handler after has
// nothing left to take and reads its own.
TEST(SkinIcons, TheNextHandlerTakesTheLibraryReadAheadAndTheOneAfterReadsItsOwn) {
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::TScopedMessageBoxBackend scoped(boxes);
  const QSet<QString> before = ThreadsOfThisProcess();
  StartIconLibraryLoad();
  StartIconLibraryLoad();  // one read is pending: nothing more starts
  const QSet<QString> readers = ThreadsOfThisProcess() - before;
  ASSERT_EQ(readers.size(), 1) << "the read ahead runs on one thread of its own";
  QDeadlineTimer deadline(20000);
  while (ThreadsOfThisProcess().intersects(readers) && !deadline.hasExpired()) QThread::msleep(5);
  ASSERT_FALSE(ThreadsOfThisProcess().intersects(readers)) << "the read ahead did not end";

  qCleanupResources_iconlib();
  const TSkinHandler ahead;
  (void)ahead.GetIconLibrary();
  qInitResources_iconlib();
  EXPECT_TRUE(boxes.Requests().empty()) << boxes.Requests()[0].Text.toStdString();
  ExpectGlyphsOfCurrentLibrary(ahead);
  EXPECT_GT(ahead.GetIconLibrary()->Count(), 0);

  TSkinHandler own;
  ExpectGlyphsOfCurrentLibrary(own);
  EXPECT_NE(ahead.GetIconLibrary(), own.GetIconLibrary());
  EXPECT_EQ(ahead.GetIconLibrary()->Count(), own.GetIconLibrary()->Count());
}

// A read ahead that failed (the thread cannot show a message) leaves the handler to read the library
// itself, which reports why it could not.
TEST(SkinIcons, ALibraryThatCouldNotBeReadAheadIsReadAndReportedByTheHandler) {
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::TScopedMessageBoxBackend scoped(boxes);
  qCleanupResources_iconlib();
  StartIconLibraryLoad();
  const TSkinHandler handler;
  (void)handler.GetIconLibrary();
  qInitResources_iconlib();

  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_TRUE(boxes.Requests()[0].Text.startsWith("Failed to load icon library from resource!"))
      << boxes.Requests()[0].Text.toStdString();
  ASSERT_NE(handler.GetIconLibrary(), nullptr);
  EXPECT_EQ(handler.GetIconLibrary()->Count(), 0);
  for (const TGlyphCase &c : kGlyphs) EXPECT_EQ((handler.*c.Get)(), nullptr) << c.Name;
}

// A handler reads its library only once something asks for it: the library, a glyph or a painter that
// draws a check-box glyph. Until then the built-in resource is not even looked at (here it is gone, so a
// read would be reported); the first request reads it, reports it missing, and every other request after
// finds the same empty library.
TEST(SkinIcons, AHandlerReadsItsLibraryWhenItIsFirstAskedFor) {
  struct TFirstRequest {
    const char *Name;
    std::function<void(const TSkinHandler &)> Ask;
  };
  const TFirstRequest requests[] = {
      {"the library", [](const TSkinHandler &h) { (void)h.GetIconLibrary(); }},
      {"a glyph", [](const TSkinHandler &h) { (void)h.GetUncheckedGlyph(); }},
      {"a painted glyph",
       [](const TSkinHandler &h) {
         TBitmap bitmap(32, 32);
         h.DrawCheckBoxGlyph(bitmap.Canvas(), 0, 0, false, true, true, 1);
       }},
  };
  ASSERT_TRUE(testsupport::StartVclForTest());
  for (const TFirstRequest &request : requests) {
    MessageTools::TScriptedMessageBoxBackend boxes;
    MessageTools::TScopedMessageBoxBackend scoped(boxes);
    qCleanupResources_iconlib();
    const TSkinHandler handler;
    EXPECT_TRUE(boxes.Requests().empty()) << request.Name << ": the library was read before it was asked for";
    request.Ask(handler);
    ASSERT_EQ(boxes.Requests().size(), 1u) << request.Name;
    EXPECT_TRUE(boxes.Requests()[0].Text.startsWith("Failed to load icon library from resource!"))
        << request.Name << ": " << boxes.Requests()[0].Text.toStdString();
    const TZeltIconLibrary *library = handler.GetIconLibrary();
    qInitResources_iconlib();
    ASSERT_NE(library, nullptr) << request.Name;
    EXPECT_EQ(library->Count(), 0) << request.Name;
    for (const TGlyphCase &c : kGlyphs)
      EXPECT_EQ((handler.*c.Get)(), nullptr) << request.Name << ", " << c.Name;
    EXPECT_EQ(handler.GetIconLibrary(), library) << request.Name;
    EXPECT_EQ(boxes.Requests().size(), 1u) << request.Name << ": the library was read more than once";
  }
}

// A handler made while the library is still being read ahead goes on at once; the read is waited for when
// the library is first asked for, and that library (not one read again) is the handler's. The read here
// waits until the handler exists (at most 10 s, so that a handler that waited for it ends the test).
TEST(SkinIcons, AHandlerMadeWhileTheLibraryIsReadAheadDoesNotWaitForIt) {
  std::promise<void> handlerMade;
  std::future<void> handlerMadeSeen = handlerMade.get_future();
  std::atomic<bool> readWaitedInVain{false};
  std::atomic<ZeltIconFactory::TZeltIconLibrary *> readLibrary{nullptr};
  StartIconLibraryLoad([&] {
    if (handlerMadeSeen.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      readWaitedInVain = true;
    auto library = std::make_unique<TZeltIconLibrary>();
    library->ReadFromResource(0, kIconLibraryResource);
    readLibrary = library.get();
    return library;
  });
  const TSkinHandler handler;
  handlerMade.set_value();
  EXPECT_FALSE(readWaitedInVain) << "the handler waited for the library read ahead";
  ASSERT_NE(handler.GetIconLibrary(), nullptr);
  EXPECT_EQ(handler.GetIconLibrary(), readLibrary.load());
  ExpectGlyphsOfCurrentLibrary(handler);
}

TEST(SkinIcons, AHandlerWithoutLibraryLoadsNothing) {
  TSkinHandler handler(false);
  EXPECT_EQ(handler.GetIconLibrary(), nullptr);
  EXPECT_FALSE(handler.LoadIconLibrary());
  for (const TGlyphCase &c : kGlyphs) EXPECT_EQ((handler.*c.Get)(), nullptr) << c.Name;
  // The rest of the handler stands as with a library.
  EXPECT_EQ(handler.GetColorCount(), 29);
}

TEST(SkinIcons, AMissingResourceIsReportedAndLeavesNoGlyph) {
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::TScopedMessageBoxBackend scoped(boxes);
  TSkinHandler handler;
  ExpectGlyphsOfCurrentLibrary(handler);

  ASSERT_TRUE(QResource(QStringLiteral(":/res/") + kIconLibraryResource).isValid());
  qCleanupResources_iconlib();
  const bool loaded = handler.LoadIconLibrary();
  qInitResources_iconlib();

  EXPECT_FALSE(loaded);
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_TRUE(boxes.Requests()[0].Text.startsWith("Failed to load icon library from resource!"))
      << boxes.Requests()[0].Text.toStdString();
  EXPECT_EQ(handler.GetIconLibrary()->Count(), 0);
  for (const TGlyphCase &c : kGlyphs) EXPECT_EQ((handler.*c.Get)(), nullptr) << c.Name;

  // Once the resource is there again, a reload brings the glyphs back.
  EXPECT_TRUE(handler.LoadIconLibrary());
  ExpectGlyphsOfCurrentLibrary(handler);
}

#include "ToolsGui/KTToolsScoped.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace KTTools;

namespace {

// Counts its living instances; optionally throws from its destructor.
struct TTracked {
  static inline int Alive = 0;
  bool ThrowOnDestroy = false;
  TTracked() { ++Alive; }
  ~TTracked() noexcept(false) {
    --Alive;
    if (ThrowOnDestroy) throw Exception(QStringLiteral("destroy failed"));
  }
};

const QString kNullText =
    QStringLiteral("TScopedPointer<T>::GetRef:\r\nAn attempt was made to dereference a NULL pointer.");

}  // namespace

TEST(ScopedPointer, DestroysItsObjectWhenTheScopeEndsAlsoThroughAnException) {
  TTracked::Alive = 0;
  {
    TScopedPointer<TTracked> holder(new TTracked);
    EXPECT_FALSE(holder.IsNull());
    EXPECT_EQ(TTracked::Alive, 1);
  }
  EXPECT_EQ(TTracked::Alive, 0);
  try {
    TScopedPointer<TTracked> holder(new TTracked);
    throw Exception(QStringLiteral("leave"));
  } catch (const Exception &) {
  }
  EXPECT_EQ(TTracked::Alive, 0);
}

TEST(ScopedPointer, ResetIsRepeatableAndGetRefOnEmptyRaisesTheFixedText) {
  TTracked::Alive = 0;
  TScopedPointer<TTracked> holder(new TTracked);
  TTracked *held = holder.GetRef();
  EXPECT_EQ(&*holder, held);
  holder.Reset();
  EXPECT_EQ(TTracked::Alive, 0);
  EXPECT_TRUE(holder.IsNull());
  holder.Reset();
  EXPECT_TRUE(holder.IsNull());
  const auto expectNullText = [](const auto &dereference) {
    try {
      dereference();
      ADD_FAILURE() << "no exception on an empty holder";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), kNullText);
      EXPECT_EQ(e.ClassName(), QStringLiteral("Exception"));
    }
  };
  expectNullText([&] { (void)holder.GetRef(); });
  expectNullText([&] { (void)holder->ThrowOnDestroy; });
  EXPECT_THROW(TScopedPointer<int>().GetRef(), Exception);
}

TEST(ScopedPointer, AnExceptionWhileDestroyingIsSwallowedAndTheHolderIsEmpty) {
  TTracked::Alive = 0;
  TScopedPointer<TTracked> holder(new TTracked);
  holder->ThrowOnDestroy = true;
  EXPECT_NO_THROW(holder.Reset());
  EXPECT_TRUE(holder.IsNull());
  EXPECT_EQ(TTracked::Alive, 0);
  {
    TScopedPointerRef<TTracked> ref(nullptr);
    TTracked *global = new TTracked;
    global->ThrowOnDestroy = true;
    TScopedPointerRef<TTracked> other(&global);
    EXPECT_NO_THROW(other.Reset());
    EXPECT_EQ(global, nullptr);
  }
  EXPECT_EQ(TTracked::Alive, 0);
}

TEST(ScopedPointerRef, LeavesTheReferencedVariableNullWhenItEnds) {
  TTracked::Alive = 0;
  TTracked *variable = nullptr;
  {
    TScopedPointerRef<TTracked> holder(&variable);
    variable = new TTracked;  // filled after the holder was made, as a created form is
  }
  EXPECT_EQ(variable, nullptr);
  EXPECT_EQ(TTracked::Alive, 0);
  {
    TScopedPointerRef<TTracked> holder(&variable);  // an empty variable: nothing to do, twice
    holder.Reset();
  }
  EXPECT_EQ(variable, nullptr);
}

TEST(NamedHolders, FilesStreamsIniFilesAndStringsUpdate) {
  const QString path = testsupport::MakeTempFolder("scoped") + "/f.bin";
  {
    TScopedFileStream file(path, fmCreate);
    file->WriteBytes("abc");
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), "abc");
  EXPECT_THROW(TScopedFileStream(path + ".missing", fmOpenRead), EFOpenError);

  {
    TScopedIniFile ini(path + ".ini");
    ini->WriteString("Connection", "ConnectShowDialog", "1");
  }
  EXPECT_EQ(TScopedIniFile(path + ".ini")->ReadString("Connection", "ConnectShowDialog", "0"), "1");
  {
    TScopedIFileStream stream(path, 0x20);
    EXPECT_EQ(stream->Size(), 3);
  }
  EXPECT_THROW(TScopedIFileStream(path + ".missing", 0x20), Exception);

  TStringList list;
  int changes = 0;
  list.OnChange = [&](TStrings &) { ++changes; };
  {
    TScopedStringsUpdate update(&list);
    list.Add("a");
    list.Add("b");
    EXPECT_EQ(changes, 0);
  }
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.UpdateCount(), 0);
  TScopedStringsUpdate none(nullptr);
}

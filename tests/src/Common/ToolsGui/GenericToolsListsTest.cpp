#include "ToolsGui/GenericToolsWindow.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace GenericTools;

namespace {

// An item that counts the living instances of its kind.
struct TItem {
  static inline int Alive = 0;
  int Value;
  explicit TItem(int value) : Value(value) { ++Alive; }
  ~TItem() { --Alive; }
};

// A list of new items with the given values.
std::vector<TItem *> Fill(TGenericList<TItem> &list, std::initializer_list<int> values) {
  std::vector<TItem *> items;
  for (const int v : values) {
    items.push_back(new TItem(v));
    list.Add(items.back());
  }
  return items;
}

std::vector<int> Values(const TGenericListHost<TItem> &list) {
  std::vector<int> values;
  for (int i = 0; i < list.GetCount(); ++i) values.push_back(list.GetItem(i)->Value);
  return values;
}

void ExpectListError(const std::function<void()> &call, const QString &pattern) {
  try {
    call();
    ADD_FAILURE() << "no EListError";
  } catch (const EListError &e) {
    EXPECT_TRUE(QRegularExpression(pattern).match(e.Message()).hasMatch()) << qPrintable(e.Message());
  }
}

class GenericListTest : public ::testing::Test {
 protected:
  void SetUp() override { TItem::Alive = 0; }
  void TearDown() override { EXPECT_EQ(TItem::Alive, 0) << "items leaked"; }
};

}  // namespace

TEST(Bounds, WidthAndHeightNeverBelowZeroExceptFromARect) {
  TBounds bounds;
  EXPECT_EQ(bounds.GetRect(), TRect(0, 0, 0, 0));
  bounds.SetCorners(10, 10, 5, 20);
  EXPECT_EQ(bounds.GetLeft(), 10);
  EXPECT_EQ(bounds.GetTop(), 10);
  EXPECT_EQ(bounds.GetWidth(), 0);
  EXPECT_EQ(bounds.GetHeight(), 10);
  TBounds square(0, 0, 4, 4);
  square.Inflate(-3, -3);
  EXPECT_EQ(square.GetRect(), TRect(3, 3, 3, 3));
  square.Inflate(2, 1);
  EXPECT_EQ(square.GetRect(), TRect(1, 2, 5, 4));
  EXPECT_EQ(square.GetRight(), 5);
  square.SetRect(TRect(5, 5, 2, 9));  // as it comes, even a negative width
  EXPECT_EQ(square.GetWidth(), -3);
  square.SetWidth(-5);
  square.SetHeight(7);
  EXPECT_EQ(square.GetWidth(), 0);
  EXPECT_EQ(square.GetHeight(), 7);
  const TBounds copy = square;
  EXPECT_EQ(copy.GetRect(), square.GetRect());
}

TEST(FloatPoints, EqualOnlyWhenEveryPartIs) {
  EXPECT_EQ(TFloat2D(1, 2), TFloat2D(1, 2));
  EXPECT_NE(TFloat2D(1, 2), TFloat2D(1, 1));
  EXPECT_NE(TFloat2D(1, 2), TFloat2D(2, 1));
  EXPECT_NE(TFloat2D(NAN, 0), TFloat2D(NAN, 0));
  const TFloat3D zero;
  EXPECT_EQ(zero.x + zero.y + zero.z, 0.0f);
}

TEST_F(GenericListTest, AddFollowsTheDuplicatesMode) {
  TGenericList<TItem> list;
  TItem *a = Fill(list, {1})[0];
  EXPECT_EQ(list.GetDuplicates(), dmAccept);
  EXPECT_EQ(list.Add(a), 1);  // accept: a second time
  list.Delete(1);             // still held at 0: not destroyed
  EXPECT_EQ(TItem::Alive, 1);
  for (const uint8_t ignore : {dmIgnore, uint8_t(7)}) {
    list.SetDuplicates(ignore);
    EXPECT_EQ(list.Add(a), 0);
    list.Insert(0, a);
    EXPECT_EQ(list.GetCount(), 1);
  }
  list.SetDuplicates(dmError);
  ExpectListError([&] { list.Add(a); },
                  "^TGenericListHost<T>::Add\\(0x[0-9A-F]{8}\\)\\r\\nList does not allow duplicates!$");
  ExpectListError([&] { list.Insert(0, a); },
                  "^TGenericListHost<T>::Insert\\(0, 0x[0-9A-F]{8}\\)\\r\\nList does not allow duplicates!$");
  EXPECT_EQ(list.Add(nullptr), -1);
  EXPECT_EQ(list.AddNew(), nullptr);
  EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(GenericListTest, IndicesOutsideTheListAreChecked) {
  TGenericList<TItem> list;
  Fill(list, {1, 2});
  EXPECT_EQ(list.GetItem(2), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  ExpectListError([&] { list.Delete(2); }, "^List index out of bounds \\(2\\)$");
  ExpectListError([&] { list.Exchange(0, -1); }, "out of bounds \\(-1\\)");
  ExpectListError([&] { list.Move(5, 0); }, "out of bounds \\(5\\)");
  TItem *extra = new TItem(3);
  ExpectListError([&] { list.Insert(3, extra); }, "out of bounds \\(3\\)");
  list.Insert(2, extra);  // at the end
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
  TGenericList<TItem> empty;
  EXPECT_EQ(empty.First(), nullptr);
  EXPECT_EQ(empty.Last(), nullptr);
}

TEST_F(GenericListTest, RemoveDestroysTheGivenItemEvenWhenAbsent) {
  TGenericList<TItem> list;
  std::vector<TItem *> items = Fill(list, {1, 2, 3});
  EXPECT_EQ(list.Remove(items[1]), 1);
  EXPECT_EQ(TItem::Alive, 2);
  EXPECT_EQ(list.Remove(new TItem(9)), -1);
  EXPECT_EQ(TItem::Alive, 2);
  list.SetOwnsItems(false);
  // On the heap, so that a wrong delete is a double free the sanitizer reports, not a stack object freed.
  auto kept = std::make_unique<TItem>(4);
  EXPECT_EQ(list.Remove(kept.get()), -1);  // a list that does not own items destroys nothing
  list.SetOwnsItems(true);
}

TEST_F(GenericListTest, ReorderingKeepsEveryItem) {
  TGenericList<TItem> list;
  Fill(list, {0, 1, 2, 3, 4});
  list.Reverse();
  EXPECT_EQ(Values(list), (std::vector<int>{4, 3, 2, 1, 0}));
  list.Move(0, 3);
  EXPECT_EQ(Values(list), (std::vector<int>{3, 2, 1, 4, 0}));
  list.Exchange(0, 4);
  EXPECT_EQ(Values(list), (std::vector<int>{0, 2, 1, 4, 3}));
  TItem *twin = new TItem(2);
  list.Add(twin);
  list.Sort([](TItem *a, TItem *b) { return a->Value - b->Value; });
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 2, 3, 4}));
  EXPECT_EQ(list.GetItem(3), twin);  // equal items keep their order
  EXPECT_EQ(list.First()->Value, 0);
  EXPECT_EQ(list.Last()->Value, 4);
}

TEST_F(GenericListTest, DeleteBeforeAndAfter) {
  TGenericList<TItem> list;
  std::vector<TItem *> items = Fill(list, {0, 1, 2, 3, 4, 5});
  list.DeleteBefore(items[2]);
  EXPECT_EQ(Values(list), (std::vector<int>{2, 3, 4, 5}));
  TItem absent(9);
  list.DeleteAfter(&absent);  // an item the list does not hold changes nothing
  list.DeleteBefore(&absent);
  EXPECT_EQ(Values(list), (std::vector<int>{2, 3, 4, 5}));
  list.DeleteAfter(1);
  EXPECT_EQ(Values(list), (std::vector<int>{2, 3}));
  list.Add(items[2]);  // held twice: the copy behind the index goes, the item stays
  list.DeleteAfter(1);
  EXPECT_EQ(Values(list), (std::vector<int>{2, 3}));
  EXPECT_EQ(TItem::Alive, 3);
  list.DeleteBefore(10);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(TItem::Alive, 1);
}

TEST_F(GenericListTest, ClearAndDestructionDestroyOwnedItemsOnce) {
  {
    TGenericList<TItem> list;
    std::vector<TItem *> items = Fill(list, {1, 2});
    list.Add(items[0]);  // held twice, destroyed once
    list.Clear();
    EXPECT_EQ(TItem::Alive, 0);
    Fill(list, {3, 4});
    list.Add(nullptr);
    list.Insert(0, nullptr);
  }
  EXPECT_EQ(TItem::Alive, 0);
  TItem a(1), b(2);
  {
    TGenericList<TItem> borrowed;
    borrowed.SetOwnsItems(false);
    borrowed.Add(&a);
    borrowed.Add(&b);
  }
  EXPECT_EQ(TItem::Alive, 2);
  QList<TItem *> outside{&a, nullptr, &b};
  {
    TGenericList<TItem> onOutside(&outside);  // an existing list is neither cleared nor freed
    EXPECT_EQ(onOutside.GetCount(), 3);
    onOutside.Pack();
    EXPECT_EQ(onOutside.GetCount(), 2);
  }
  EXPECT_EQ(outside.size(), 2);
}

TEST(GenericListAssign, CombinesListsWithThePlatformOperators) {
  int v[6] = {0, 1, 2, 3, 4, 5};
  const auto make = [&](std::initializer_list<int> indices) {
    auto *list = new TGenericList<int>;
    list->SetOwnsItems(false);
    for (const int i : indices) list->Add(&v[i]);
    return list;
  };
  const auto values = [&](const TGenericList<int> &list) {
    std::vector<int> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(*list.GetItem(i));
    return out;
  };
  struct TCase {
    TListAssignOp Op;
    std::vector<int> Result;
  };
  const TCase cases[] = {
      {laCopy, {2, 3, 4}}, {laAnd, {2, 3}},    {laOr, {1, 2, 3, 4}},
      {laXor, {1, 4}},     {laSrcUnbind, {1}}, {laDestUnbind, {4}},
  };
  for (const TCase &c : cases) {
    std::unique_ptr<TGenericList<int>> mine(make({1, 2, 3})), source(make({2, 3, 4}));
    mine->Assign(*source, c.Op);
    EXPECT_EQ(values(*mine), c.Result) << c.Op;
    std::unique_ptr<TGenericList<int>> other(make({0})), first(make({1, 2, 3}));
    other->Assign(*first, c.Op, source.get());  // the first list is copied in first
    EXPECT_EQ(values(*other), c.Result) << c.Op;
  }
}

TEST(GenericValueList, HoldsCopiesAndChecksItsIndices) {
  TFloat2DValueList points;
  EXPECT_EQ(points.AddValue(TFloat2D(1, 2)), 0);
  EXPECT_EQ(points.AddValue(TFloat2D(1, 2)), 1);  // values accepted twice by default
  EXPECT_EQ(points.GetValues(1), TFloat2D(1, 2));
  points.SetValues(1, TFloat2D(3, 4));
  EXPECT_EQ(points.IndexOfValue(TFloat2D(3, 4)), 1);
  EXPECT_EQ(points.IndexOfValue(TFloat2D(5, 5)), -1);
  ExpectListError([&] { points.GetValues(2); },
                  "^TGenericValueList<T>::GetValues\\(2\\)\\r\\nIndex out of bounds!$");
  ExpectListError([&] { points.SetValues(-1, {}); },
                  "^TGenericValueList<T>::SetValues\\(-1\\)\\r\\nIndex out");
  ExpectListError([&] { points.InsertValue(3, {}); }, "out of bounds \\(3\\)");
  points.InsertValue(0, TFloat2D(0, 0));
  EXPECT_EQ(points.GetValues(0), TFloat2D(0, 0));
  points.SetValueDuplicates(dmIgnore);
  EXPECT_EQ(points.AddValue(TFloat2D(3, 4)), 2);
  points.InsertValue(0, TFloat2D(3, 4));
  EXPECT_EQ(points.GetCount(), 3);
  points.SetValueDuplicates(dmError);
  ExpectListError([&] { points.AddValue(TFloat2D(3, 4)); },
                  "^TGenericValueList<T>::AddValue\\(T Value\\)\\r\\nList does not allow value duplicates!$");
  ExpectListError(
      [&] { points.InsertValue(1, TFloat2D(0, 0)); },
      "^TGenericValueList<T>::InsertValue\\(1, T Value\\)\\r\\nList does not allow value duplicates!$");
  EXPECT_EQ(points.RemoveValue(TFloat2D(1, 2)), 1);
  EXPECT_EQ(points.RemoveValue(TFloat2D(1, 2)), -1);
  points.SetCapacity(100);
  EXPECT_GE(points.GetCapacity(), 100);
  EXPECT_EQ(points.GetCount(), 2);
}

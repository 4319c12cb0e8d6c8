#include "Tools/PropertyTools.h"

#include "rtl/Classes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace PropertyTools;

class TTestFont : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(QString Name MEMBER FName)

 public:
  int Color() const { return FColor; }
  void SetColor(int color) { FColor = color; }
  int FColor = 0xFF;
  QString FName = QStringLiteral("Arial");
};

class TTestControl : public TComponent {
  Q_OBJECT
  Q_PROPERTY(TTestFont *Font READ Font)
  Q_PROPERTY(TTestFont *EmptyFont READ EmptyFont)
  Q_PROPERTY(int Width MEMBER FWidth)
  Q_PROPERTY(TAlign Align MEMBER FAlign)
  Q_PROPERTY(bool Visible MEMBER FVisible)
  Q_PROPERTY(QString Caption MEMBER FCaption)
  Q_PROPERTY(double Ratio MEMBER FRatio)

 public:
  enum TAlign { alNone, alTop, alBottom, alClient };
  Q_ENUM(TAlign)
  enum TOther { otFirst, otSecond };
  Q_ENUM(TOther)

  TTestFont *Font() { return &FFont; }
  TTestFont *EmptyFont() { return nullptr; }

  TTestFont FFont;
  int FWidth = 10;
  TAlign FAlign = alClient;
  bool FVisible = true;
  QString FCaption = QStringLiteral("alTop");
  double FRatio = 0.5;
};

TEST(PropertyPath, DottedPathEndsOnTheOwnerOfTheLastProperty) {
  TTestControl control;
  TPropertyItem item;
  ASSERT_TRUE(FindPropertyItem(&control, "Font.Color", &item));
  EXPECT_EQ(item.Instance, control.Font());
  EXPECT_EQ(item.PropName, "Color");
  EXPECT_EQ(item.PropInfo.read(item.Instance).toInt(), 0xFF);
  ASSERT_TRUE(FindPropertyItem(&control, " \tfont.COLOR\r\n", &item));  // blanks and case do not matter
  EXPECT_EQ(item.Instance, control.Font());
  ASSERT_TRUE(FindPropertyItem(&control, "Font", &item));  // a last object property: its object
  EXPECT_EQ(item.Instance, control.Font());
  EXPECT_EQ(item.PropName, "Font");
  ASSERT_TRUE(FindPropertyItem(&control, "Width", &item));
  EXPECT_EQ(item.Instance, &control);
}

TEST(PropertyPath, PathsThatNameNoPropertyFailAndClearTheItem) {
  TTestControl control;
  TPropertyItem item;
  for (const QString path : {"Width.Anything", "Nothing", "Font.Nothing", "EmptyFont.Color", "", "  ",
                             "Font.", "Font..Color", ".Width"}) {
    ASSERT_TRUE(FindPropertyItem(&control, "Width", &item));
    EXPECT_FALSE(FindPropertyItem(&control, path, &item)) << qPrintable(path);
    EXPECT_EQ(item.Instance, nullptr) << qPrintable(path);
    EXPECT_FALSE(item.PropInfo.isValid());
  }
  EXPECT_FALSE(FindPropertyItem(nullptr, "Width", &item));
  EXPECT_FALSE(FindPropertyItem(&control, "Width", nullptr));
}

TEST(PropertyPath, KindsTypeNamesAndClassNames) {
  TTestControl control;
  struct TCase {
    QString Path;
    int Kind;
    QString TypeName;
  };
  const TCase cases[] = {
      {"Font", tkClass, "TTestFont"},
      {"Width", tkInteger, "int"},
      {"Align", tkEnumeration, "TTestControl::TAlign"},
      {"Visible", tkEnumeration, "bool"},
      {"Caption", tkUString, "QString"},
      {"Ratio", tkFloat, "double"},
      {"Tag", tkInt64, "qlonglong"},
  };
  for (const TCase &c : cases) {
    const QMetaProperty property = FindPublishedProperty(&control, c.Path);
    EXPECT_EQ(GetPropertyKind(property), c.Kind) << qPrintable(c.Path);
    EXPECT_EQ(GetPropertyTypeName(property), c.TypeName) << qPrintable(c.Path);
  }
  EXPECT_EQ(GetPropertyKind(QMetaProperty()), tkUnknown);
  EXPECT_EQ(GetPropertyTypeName(QMetaProperty()), "");
  EXPECT_EQ(GetObjectClassName(&control), "TTestControl");
  EXPECT_EQ(GetObjectClassName(nullptr), "");
}

TEST(PropertyPath, EnumerationAndBooleanValues) {
  TTestControl control;
  const QMetaEnum align = QMetaEnum::fromType<TTestControl::TAlign>();
  TPropertyItem item;
  ASSERT_TRUE(FindPropertyItem(&control, "Align", &item));
  EXPECT_EQ(GetEnumPropertyValue(item, align), TTestControl::alClient);
  EXPECT_EQ(GetEnumPropertyValue(item, QMetaEnum::fromType<TTestControl::TOther>()), -1);
  ASSERT_TRUE(FindPropertyItem(&control, "Caption", &item));  // a text holding a name of the enumeration
  EXPECT_EQ(GetEnumPropertyValue(item, align), TTestControl::alTop);
  ASSERT_TRUE(FindPropertyItem(&control, "Width", &item));
  EXPECT_EQ(GetEnumPropertyValue(item, align), -1);
  EXPECT_FALSE(GetBoolPropertyValue(item));  // no boolean name: false, not "not 0"
  ASSERT_TRUE(FindPropertyItem(&control, "Visible", &item));
  EXPECT_TRUE(GetBoolPropertyValue(item));
  control.FVisible = false;
  EXPECT_FALSE(GetBoolPropertyValue(item));
  EXPECT_EQ(GetEnumPropertyValue(TPropertyItem(), align), -1);
}

#include "PropertyToolsTest.moc"

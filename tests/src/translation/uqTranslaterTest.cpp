// The form translator on a small tree of components: the create hook and call order, the property list,
// dotted paths, grid titles, the translator's own dictionary, and the property helpers.
#include <gtest/gtest.h>

#include <memory>

#include "DictionaryFixtures.h"
#include "translation/uqTranslater.h"

namespace {

class TTestPrefix : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Caption MEMBER Caption)
 public:
  QString Caption;
};

class TTestControl : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Caption MEMBER Caption)
  Q_PROPERTY(QString Hint MEMBER Hint)
  Q_PROPERTY(TTestPrefix *Prefix READ GetPrefix)
  Q_PROPERTY(int Color MEMBER Color)
  Q_PROPERTY(QStringList Lines MEMBER Lines)
  Q_PROPERTY(TAlign Align MEMBER Align)
 public:
  enum TAlign { alNone, alTop, alClient };
  Q_ENUM(TAlign)
  using TComponent::TComponent;
  TTestPrefix *GetPrefix() const {
    return HasPrefix ? &const_cast<TTestControl *>(this)->OwnPrefix : nullptr;
  }

  QString Caption, Hint;
  int Color = 0;
  QStringList Lines;
  TAlign Align = alNone;
  bool HasPrefix = true;
  TTestPrefix OwnPrefix;
};

// A component with a caption but no prefix.
class TTestLabel : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Caption MEMBER Caption)
 public:
  using TComponent::TComponent;
  QString Caption;
};

class TTestForm : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Caption MEMBER Caption)
 public:
  using TComponent::TComponent;
  void Create() {
    if (OnCreate) OnCreate(this);
  }
  QString Caption;
  TFormCreateEvent OnCreate;
};

class TTestGrid : public TComponent {
  Q_OBJECT
 public:
  using TComponent::TComponent;
  QStringList Titles;
};

const QString Open(QChar(0x00BB));
const QString Close(QChar(0x00AB));

class Translater : public dicttest::TDictionaryTest {
 protected:
  void SetUp() override {
    TDictionaryTest::SetUp();
    TTranslaterFormAccess access;
    access.IsForm = [](TComponent *c) { return dynamic_cast<TTestForm *>(c) != nullptr; };
    access.GetOnCreate = [](TComponent *c) { return static_cast<TTestForm *>(c)->OnCreate; };
    access.SetOnCreate = [](TComponent *c, TFormCreateEvent e) { static_cast<TTestForm *>(c)->OnCreate = e; };
    access.TranslateGridTitles = [](TComponent *c, const std::function<QString(const QString &)> &translate) {
      auto *grid = dynamic_cast<TTestGrid *>(c);
      if (!grid) return false;
      for (QString &title : grid->Titles) title = translate(title);
      return true;
    };
    SetTranslaterFormAccess(access);
  }
  void TearDown() override {
    SetTranslaterFormAccess({});
    TDictionaryTest::TearDown();
  }

  // A form with a translator, a control (owning a label) and a grid, as a form resource would make it.
  void MakeForm() {
    Form = std::make_unique<TTestForm>();
    Form->Caption = "Datei";
    Form->OnCreate = [this](QObject *) { Control->Caption = "Datei"; };
    Translator = new TuqTranslater(Form.get());
    Translator->SetName("translator");
    Control = new TTestControl(Form.get());
    Control->SetName("Control");
    Control->Caption = "Abbrechen";
    Control->Hint = "Datei";
    Control->OwnPrefix.Caption = "Datei";
    Control->Lines = {"Abbrechen", "Datei"};
    Owned = new TTestLabel(Control);
    Owned->Caption = "&Abbrechen";
    Empty = new TTestLabel(Form.get());
    Grid = new TTestGrid(Form.get());
    Grid->Titles = {"Datei", "Abbrechen"};
  }

  QByteArray English(const QString &properties) {
    return dicttest::MakeDictionaryText({"Deutsch", "English"},
                                        {{"Abbrechen", {"-#uq#-", "Cancel"}}, {"Datei", {"-#uq#-", "File"}}},
                                        {}, properties);
  }

  std::unique_ptr<TTestForm> Form;
  TuqTranslater *Translator = nullptr;
  TTestControl *Control = nullptr;
  TTestLabel *Owned = nullptr;
  TTestLabel *Empty = nullptr;
  TTestGrid *Grid = nullptr;
};

TEST_F(Translater, WithoutADictionaryFramesTheDefaultProperties) {
  MakeForm();
  Form->Create();
  EXPECT_EQ(Form->Caption, Open + "Datei" + Close);
  EXPECT_EQ(Control->Caption, "Datei") << "the form's handler ran after the translation";
  EXPECT_EQ(Control->Hint, Open + "Datei" + Close);
  EXPECT_EQ(Control->OwnPrefix.Caption, "Datei") << "Prefix.Caption is not a default property";
  EXPECT_EQ(Owned->Caption, Open + "&Abbrechen" + Close) << "components owned by components too";
  EXPECT_EQ(Empty->Caption, "") << "an empty caption stays empty";
  EXPECT_EQ(Grid->Titles, QStringList({Open + "Datei" + Close, Open + "Abbrechen" + Close}));
  EXPECT_EQ(Translator->Language(), -2);
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(Translater, TranslatesTheDictionarysPropertyList) {
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromUTF8String(
      2, English("Caption;Prefix.Caption;Lines;Color;Align;Nothing.Caption;"), -1));
  MakeForm();
  Form->Create();
  EXPECT_EQ(Form->Caption, "File");
  EXPECT_EQ(Control->Hint, "Datei") << "Hint is not in the dictionary's list";
  EXPECT_EQ(Control->OwnPrefix.Caption, "File");
  EXPECT_EQ(Control->Lines, QStringList({"Cancel", "File"}));
  EXPECT_EQ(Control->Align, TTestControl::alNone);
  EXPECT_EQ(Owned->Caption, "Cancel");
  EXPECT_EQ(Grid->Titles, QStringList({"Datei", "Abbrechen"})) << "no Title.Caption in the list";
  EXPECT_EQ(Translator->Language(), 2);
  EXPECT_EQ(Translator->LanguageName(), "English");
  EXPECT_TRUE(Messages.isEmpty()) << "components without a listed property are skipped silently";

  ASSERT_TRUE(dictionary.InitFromUTF8String(2, English("Caption;Title.Caption;"), -1));
  MakeForm();
  Form->Create();
  EXPECT_EQ(Grid->Titles, QStringList({"File", "Cancel"}));
}

TEST_F(Translater, CallOrderDecidesWhetherTheHandlersTextsAreTranslated) {
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromUTF8String(2, English("Caption;"), -1));
  MakeForm();
  Form->Create();
  EXPECT_EQ(Control->Caption, "Datei");
  MakeForm();
  Translator->SetCallOrder(uqCOOnCreateFirst);
  Form->Create();
  EXPECT_EQ(Control->Caption, "File");
}

TEST_F(Translater, HooksOnlyAFormAndUnhooksWhenDestroyed) {
  MakeForm();
  delete Translator;
  Form->Create();
  EXPECT_EQ(Form->Caption, "Datei") << "the form's own handler is back";
  EXPECT_EQ(Control->Caption, "Datei");

  TComponent dataModule;
  auto *translator = new TuqTranslater(&dataModule);
  auto *label = new TTestLabel(&dataModule);
  label->Caption = "Datei";
  EXPECT_EQ(translator->OwnerForm(), nullptr);
  EXPECT_EQ(label->Caption, "Datei");
}

TEST_F(Translater, UsesItsOwnDictionaryWhileItLives) {
  TuqDictionary global;
  ASSERT_TRUE(global.InitFromUTF8String(1, English("Caption;"), -1));
  auto own = std::make_unique<TuqDictionary>();
  ASSERT_TRUE(own->InitFromUTF8String(2, English("Hint;"), -1));
  MakeForm();
  Translator->SetDictionary(own.get());
  EXPECT_EQ(Translator->Language(), 2);
  EXPECT_EQ(Translator->uqTrans("%1<_>Datei", "x"), "x File");
  Form->Create();
  EXPECT_EQ(Control->Hint, "File") << "the own dictionary's list and texts";
  EXPECT_EQ(Control->Caption, "Datei");
  own.reset();
  EXPECT_EQ(Translator->Dictionary(), nullptr) << "a destroyed dictionary is forgotten";
  EXPECT_EQ(Translator->Language(), 1);
  EXPECT_EQ(Translator->uqTrans("Datei"), "Datei");
}

TEST_F(Translater, TranslateDBGridTitlesUsesTheGlobalDictionary) {
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromUTF8String(2, English("Caption;"), -1));
  TTestGrid grid;
  grid.Titles = {"Datei", "Unbekannt"};
  TranslateDBGridTitles(&grid);
  EXPECT_EQ(grid.Titles, QStringList({"File", "Unbekannt"}));
  TTestLabel notAGrid;
  TranslateDBGridTitles(&notAGrid);
  TranslateDBGridTitles(nullptr);
}

TEST(PropertyPaths, GetPropertyObjectWalksObjectProperties) {
  TTestControl control;
  TTestControl noPrefix;
  noPrefix.HasPrefix = false;
  struct TCase {
    QObject *Instance;
    QString Path;
    QObject *Expected;
    QString Rest;
  };
  const TCase cases[] = {
      {&control, "Caption", &control, "Caption"},
      {&control, "Prefix.Caption", &control.OwnPrefix, "Caption"},
      {&control, "prefix.CAPTION", &control.OwnPrefix, "CAPTION"},
      {&control, "Prefix.Nothing", nullptr, "Nothing"},
      {&control, "Nothing.Caption", nullptr, "Nothing.Caption"},
      {&control, "Caption.Length", nullptr, "Caption.Length"},
      {&noPrefix, "Prefix.Caption", nullptr, "Prefix.Caption"},
      {nullptr, "Caption", nullptr, "Caption"},
  };
  for (const TCase &c : cases) {
    QString path = c.Path;
    EXPECT_EQ(GetPropertyObject(c.Instance, path), c.Expected) << c.Path.toStdString();
    EXPECT_EQ(path, c.Rest) << c.Path.toStdString();
  }
}

TEST(PropertyPaths, ValuesReadAndWrittenAsText) {
  TTestControl control;
  control.Align = TTestControl::alTop;
  EXPECT_EQ(GetPropertyValue(&control, "align").toString(), "alTop");
  EXPECT_EQ(GetPropertyValue(&control, "Prefix").toULongLong(),
            reinterpret_cast<quintptr>(&control.OwnPrefix));
  EXPECT_FALSE(GetPropertyValue(&control, "Nothing").isValid());

  struct TCase {
    QString Name, Text;
    int Color;
    TTestControl::TAlign Align;
  };
  const TCase cases[] = {
      {"Color", "12", 12, TTestControl::alTop},
      {"Color", "$10", 16, TTestControl::alTop},
      {"Color", "clRed", 0xFF, TTestControl::alTop},
      {"Color", "clbtnface", int(0xFF00000F), TTestControl::alTop},
      {"Color", "crHandPoint", -21, TTestControl::alTop},
      {"Color", "RUSSIAN_CHARSET", 204, TTestControl::alTop},
      {"Color", "nonsense", 0, TTestControl::alTop},
      {"Align", "alClient", 0, TTestControl::alClient},
      {"Align", "alNowhere", 0, TTestControl::alTop},
      {"Nothing", "x", 0, TTestControl::alTop},
  };
  for (const TCase &c : cases) {
    control.Color = 0;
    control.Align = TTestControl::alTop;
    SetPropertyValue(&control, c.Name, c.Text);
    EXPECT_EQ(control.Color, c.Color) << c.Text.toStdString();
    EXPECT_EQ(control.Align, c.Align) << c.Text.toStdString();
  }
  SetPropertyValue(&control, "Lines", "a\r\nb\n");
  EXPECT_EQ(control.Lines, QStringList({"a", "b"}));
  SetPropertyValue(&control, "Prefix", "x");
  EXPECT_EQ(control.OwnPrefix.Caption, "") << "an object other than a string list is left alone";
  SetPropertyValue(&control, "caption", "Neu");
  EXPECT_EQ(control.Caption, "Neu");
}

TEST(PropertyPaths, StrToIntOrIdentKnowsTheIdentifiers) {
  const std::pair<QString, std::optional<int32_t>> cases[] = {
      {"42", 42},
      {"-1", -1},
      {"crDefault", 0},
      {"crArrow", -2},
      {"crSizeAll", -22},
      {"clBlack", 0},
      {"clWhite", 0xFFFFFF},
      {"clNone", 0x1FFFFFFF},
      {"ANSI_CHARSET", 0},
      {"EASTEUROPE_CHARSET", 238},
      {"OEM_CHARSET", std::nullopt},
      {"crSize", std::nullopt},
      {"", std::nullopt},
      {"cl", std::nullopt},
  };
  for (const auto &[text, expected] : cases) {
    int32_t value = 12345;
    EXPECT_EQ(StrToIntOrIdent(text, value), expected.has_value()) << text.toStdString();
    EXPECT_EQ(value, expected.value_or(12345)) << text.toStdString();
  }
}

}  // namespace

#include "uqTranslaterTest.moc"

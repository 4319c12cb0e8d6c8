#include <gtest/gtest.h>

#include "rtl/Classes.h"

namespace {

// A component that records what it hears and publishes a few typed properties.
class TProbe : public TComponent {
  Q_OBJECT
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(bool Visible READ Visible)
  Q_PROPERTY(TStrings *Lines READ Lines)

 public:
  enum TAlign { alNone, alTop, alClient };
  Q_ENUM(TAlign)

  explicit TProbe(TComponent *owner, QStringList *log = nullptr, const QString &name = QString())
      : TComponent(owner), FLog(log) {
    SetName(name);
  }
  ~TProbe() override {
    if (FLog) FLog->append(QStringLiteral("~") + Name());
  }
  int Width() const { return FWidth; }
  void SetWidth(int w) { FWidth = w; }
  QString Caption() const { return FCaption; }
  void SetCaption(const QString &c) { FCaption = c; }
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign a) { FAlign = a; }
  bool Visible() const { return true; }
  TStrings *Lines() { return &FLines; }

  TComponent *Linked = nullptr;

 protected:
  void Loaded() override {
    if (FLog) FLog->append(QStringLiteral("loaded ") + Name() + (HasState(csLoading) ? "+" : "-"));
    TComponent::Loaded();
  }
  void Notification(TComponent *component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == Linked) Linked = nullptr;
    if (FLog) FLog->append(Name() + (operation == opInsert ? " +" : " -") + component->Name());
  }

 private:
  QStringList *FLog;
  int FWidth = 0;
  QString FCaption;
  TAlign FAlign = alNone;
  TStringList FLines;
};

}  // namespace

TEST(Component, OwnerFindsAndDestroysItsComponents) {
  QStringList log;
  auto *form = new TProbe(nullptr, &log, QStringLiteral("Form1"));
  auto *a = new TProbe(form, &log, QStringLiteral("Edit1"));
  auto *b = new TProbe(form, &log, QStringLiteral("Button1"));
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->Components(1), b);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(form->FindComponent(QStringLiteral("edit1")), a);
  EXPECT_EQ(form->FindComponent(QStringLiteral("Nothing")), nullptr);
  EXPECT_EQ(a->Owner(), form);
  EXPECT_THROW(form->Components(2), EListError);
  log.clear();
  delete form;
  // The owned ones go last first, quietly; the form itself last.
  EXPECT_EQ(log, (QStringList{"~Form1", "~Button1", "~Edit1"}));
}

TEST(Component, NamesAreIdentifiersAndUniqueWithinTheOwner) {
  TComponent owner;
  auto *a = new TProbe(&owner, nullptr, QStringLiteral("Label1"));
  auto *b = new TProbe(&owner);
  for (const char *bad : {"1abc", "a b", "a-b", "\u00e4"}) {
    EXPECT_THROW(b->SetName(QString::fromUtf8(bad)), EComponentError) << bad;
  }
  try {
    b->SetName(QStringLiteral("LABEL1"));
    ADD_FAILURE() << "duplicate accepted";
  } catch (const EComponentError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("A component named LABEL1 already exists"));
  }
  EXPECT_EQ(b->Name(), QString());
  b->SetName(QStringLiteral("_Label2"));
  a->SetName(QStringLiteral("label1"));  // renaming itself is fine
  EXPECT_EQ(a->objectName(), QStringLiteral("label1"));
  // Moving a component to an owner that has its name already is refused and changes nothing.
  TComponent other;
  new TProbe(&other, nullptr, QStringLiteral("_label2"));
  EXPECT_THROW(other.InsertComponent(b), EComponentError);
  EXPECT_EQ(b->Owner(), &owner);
}

TEST(Component, RemovalIsHeardBySiblingsAndFreeNotificationSubscribers) {
  QStringList log;
  TProbe form(nullptr, &log, QStringLiteral("Form"));
  auto *source = new TProbe(&form, &log, QStringLiteral("Source"));
  auto *grid = new TProbe(&form, &log, QStringLiteral("Grid"));
  grid->Linked = source;
  TProbe outside(nullptr, &log, QStringLiteral("Outside"));
  outside.Linked = source;
  source->FreeNotification(&outside);
  log.clear();
  delete source;
  EXPECT_EQ(grid->Linked, nullptr);
  EXPECT_EQ(outside.Linked, nullptr);
  EXPECT_TRUE(log.contains(QStringLiteral("Outside -Source")));
  EXPECT_TRUE(log.contains(QStringLiteral("Grid -Source")));
  EXPECT_TRUE(log.contains(QStringLiteral("Form -Source")));
  EXPECT_EQ(form.ComponentCount(), 1);

  // A subscription ended on either side is forgotten on both: no notification about a freed object.
  auto *temp = new TProbe(nullptr, &log, QStringLiteral("Temp"));
  temp->FreeNotification(&outside);
  outside.RemoveFreeNotification(temp);
  log.clear();
  delete temp;
  EXPECT_EQ(log, QStringList{QStringLiteral("~Temp")});
}

TEST(Component, LoadingBracketCallsLoadedOncePerComponent) {
  QStringList log;
  TProbe form(nullptr, &log, QStringLiteral("Form"));
  auto *panel = new TProbe(&form, &log, QStringLiteral("Panel"));
  new TProbe(panel, &log, QStringLiteral("Inner"));
  form.BeginLoading();
  EXPECT_TRUE(panel->Components(0)->HasState(csLoading));
  log.clear();
  form.EndLoading();
  EXPECT_EQ(log, (QStringList{"loaded Form+", "loaded Panel+", "loaded Inner+"}));
  EXPECT_FALSE(panel->HasState(csLoading));
  EXPECT_EQ(form.ComponentState(), 0u);
  form.Destroying();
  EXPECT_TRUE(panel->Components(0)->HasState(csDestroying));
}

TEST(PublishedProperties, FoundByNameIgnoringCase) {
  TProbe probe(nullptr, nullptr, QStringLiteral("P"));
  EXPECT_TRUE(SetPropertyByName(&probe, QStringLiteral("WIDTH"), 120));
  EXPECT_EQ(probe.Width(), 120);
  EXPECT_TRUE(SetPropertyByName(&probe, QStringLiteral("width"), QStringLiteral("7")));
  EXPECT_EQ(GetPropertyByName(&probe, QStringLiteral("Width")).toInt(), 7);
  EXPECT_FALSE(SetPropertyByName(&probe, QStringLiteral("Width"), QStringLiteral("abc")));
  EXPECT_EQ(probe.Width(), 7);
  EXPECT_TRUE(SetPropertyByName(&probe, QStringLiteral("caption"), QStringLiteral("Hallo")));
  EXPECT_EQ(probe.Caption(), QStringLiteral("Hallo"));
  EXPECT_TRUE(SetPropertyByName(&probe, QStringLiteral("align"), QStringLiteral("alClient")));
  EXPECT_EQ(probe.Align(), TProbe::alClient);
  EXPECT_TRUE(SetPropertyByName(&probe, QStringLiteral("Tag"), 42));
  EXPECT_EQ(probe.Tag(), 42);
  EXPECT_EQ(GetPropertyByName(&probe, QStringLiteral("name")).toString(), QStringLiteral("P"));
  EXPECT_FALSE(SetPropertyByName(&probe, QStringLiteral("Visible"), false));  // read-only
  EXPECT_FALSE(SetPropertyByName(&probe, QStringLiteral("NoSuch"), 1));
  EXPECT_FALSE(GetPropertyByName(&probe, QStringLiteral("NoSuch")).isValid());
  EXPECT_FALSE(FindPublishedProperty(nullptr, QStringLiteral("Width")).isValid());
  // A string list property hands out the list itself.
  TStrings *lines = GetPropertyByName(&probe, QStringLiteral("lines")).value<TStrings *>();
  ASSERT_EQ(lines, probe.Lines());
  lines->SetText(QStringLiteral("a\nb"));
  EXPECT_EQ(probe.Lines()->Count(), 2);
  const QStringList names = PublishedPropertyNames(&probe);
  EXPECT_TRUE(names.contains(QStringLiteral("Name")));
  EXPECT_EQ(names.indexOf(QStringLiteral("Width")), names.indexOf(QStringLiteral("Tag")) + 1);
}

#include "ComponentTest.moc"

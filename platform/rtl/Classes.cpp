// The components (TComponent: ownership, names, free notification) and their published properties.
#include "rtl/Classes.h"

#include <algorithm>

// ---- TComponent ----

namespace {

bool IsValidIdent(const QString &name) {
  if (name.isEmpty()) return false;
  auto isAlpha = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
  if (!isAlpha(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [&](QChar c) { return isAlpha(c) || (c >= u'0' && c <= u'9'); });
}

void EraseOne(std::vector<TComponent *> &list, TComponent *component) {
  const auto it = std::find(list.begin(), list.end(), component);
  if (it != list.end()) list.erase(it);
}

}  // namespace

TComponent::TComponent(TComponent *owner) : QObject(nullptr) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Everyone who asked hears of the end while this component still answers as a TComponent.
  while (!FFreeNotifies.empty()) {
    TComponent *other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    EraseOne(other->FFreeNotifies, this);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const QString &name) {
  if (name == FName) return;
  if (!name.isEmpty() && !IsValidIdent(name))
    throw EComponentError(QStringLiteral("''%1'' is not a valid component name").arg(name));
  if (FOwner) FOwner->ValidateRename(this, name);
  FName = name;
  setObjectName(name);
}

void TComponent::ValidateRename(TComponent *component, const QString &newName) const {
  if (newName.isEmpty()) return;
  TComponent *other = FindComponent(newName);
  if (other && other != component)
    throw EComponentError(QStringLiteral("A component named %1 already exists").arg(newName));
}

TComponent *TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
  return FComponents[size_t(index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  const auto &list = FOwner->FComponents;
  return int(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent *TComponent::FindComponent(const QString &name) const {
  if (name.isEmpty()) return nullptr;
  for (TComponent *c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent *component) {
  if (!component || component->FOwner == this) return;
  ValidateRename(component, component->FName);
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  InsertIntoList(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent *component) {
  if (!component || component->FOwner != this) return;
  Notification(component, opRemove);
  RemoveFromList(component);
}

void TComponent::InsertIntoList(TComponent *component) {
  FComponents.push_back(component);
  component->FOwner = this;
}

void TComponent::RemoveFromList(TComponent *component) {
  EraseOne(FComponents, component);
  component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent *last = FComponents.back();
    RemoveFromList(last);  // quietly: the owner is going or clears itself
    delete last;
  }
}

void TComponent::BeginLoading() {
  FComponentState |= csLoading | csReading;
  for (TComponent *c : FComponents) c->BeginLoading();
}

void TComponent::EndLoading() {
  Loaded();
  // Loaded may add components; a copy keeps the walk valid.
  const std::vector<TComponent *> owned = FComponents;
  for (TComponent *c : owned)
    if (std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end()) c->EndLoading();
}

void TComponent::Loaded() {
  FComponentState &= ~(csLoading | csReading);
}

void TComponent::Destroying() {
  if (HasState(csDestroying)) return;
  FComponentState |= csDestroying;
  for (TComponent *c : FComponents) c->Destroying();
}

void TComponent::FreeNotification(TComponent *component) {
  if (!component || component == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(component);
    component->FFreeNotifies.push_back(this);
  }
}

void TComponent::Unsubscribe(TComponent *component) {
  EraseOne(FFreeNotifies, component);
  EraseOne(component->FFreeNotifies, this);
}

void TComponent::RemoveFreeNotification(TComponent *component) {
  if (component) Unsubscribe(component);
}

void TComponent::Notification(TComponent *component, TOperation operation) {
  if (operation == opRemove && component) Unsubscribe(component);
  // Owned components hear it too (a sibling may point at the one that goes); a copy in case one reacts
  // by freeing another.
  const std::vector<TComponent *> owned = FComponents;
  for (auto it = owned.rbegin(); it != owned.rend(); ++it)
    if (*it != component && std::find(FComponents.begin(), FComponents.end(), *it) != FComponents.end())
      (*it)->Notification(component, operation);
}

// ---- Published properties ----

QMetaProperty FindPublishedProperty(const QObject *object, const QString &name) {
  if (!object || name.isEmpty()) return {};
  const QMetaObject *meta = object->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty p = meta->property(i);
    if (QString::compare(QLatin1String(p.name()), name, Qt::CaseInsensitive) == 0) return p;
  }
  return {};
}

QVariant GetPropertyByName(const QObject *object, const QString &name) {
  const QMetaProperty p = FindPublishedProperty(object, name);
  if (!p.isValid() || !p.isReadable()) return {};
  return p.read(object);
}

bool SetPropertyByName(QObject *object, const QString &name, const QVariant &value) {
  const QMetaProperty p = FindPublishedProperty(object, name);
  if (!p.isValid() || !p.isWritable()) return false;
  QVariant converted = value;
  // Qt would write a default value for a text that does not convert (e.g. "abc" to int); refuse instead.
  if (p.metaType() != QMetaType::fromType<QVariant>() && converted.metaType() != p.metaType() &&
      !p.isEnumType() && !converted.convert(p.metaType()))
    return false;
  return p.write(object, converted);
}

QStringList PublishedPropertyNames(const QObject *object) {
  QStringList names;
  if (!object) return names;
  const QMetaObject *meta = object->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) names.append(QLatin1String(meta->property(i).name()));
  return names;
}

/*
 * Implements typed reading of layout values, the ownership tree of components and the registry
 * that maps class names to factories. A component enters its owner's list in its constructor and
 * leaves it in its destructor, so the two sides stay in step without outside help. Property
 * setting works by name, with a false result passing an unknown name back to the caller, while a
 * value of the wrong kind raises EPropertyError.
 */
#include "platform/rtl/Classes.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"

namespace {
[[noreturn]] void KindError(const char* want) {
  throw EPropertyError(FormatS("Invalid property value (expected %s)", {want}));
}

// The map is created on first use, so registrations that run during static initialisation of other
// units find it ready whatever the order of those units.
std::map<std::string, TComponentFactory>& Registry() {
  static std::map<std::string, TComponentFactory> r;
  return r;
}

bool SameText(const AnsiString& a, const AnsiString& b) { return a.UpperCase() == b.UpperCase(); }
}  // namespace

std::int64_t TPropValue::AsInteger() const {
  if (kind != Kind::Integer) KindError("Integer");
  return integer;
}
// A whole number is accepted too, so a property of type double can be written as 3 as well as 3.0.
double TPropValue::AsFloat() const {
  if (kind == Kind::Integer) return static_cast<double>(integer);
  if (kind != Kind::Float) KindError("Float");
  return real;
}
bool TPropValue::AsBoolean() const {
  if (kind != Kind::Boolean) KindError("Boolean");
  return integer != 0;
}
const AnsiString& TPropValue::AsString() const {
  if (kind != Kind::String) KindError("String");
  return text;
}
const std::string& TPropValue::AsIdent() const {
  if (kind != Kind::Ident) KindError("identifier");
  return text.bytes();
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->InsertComponent(this);
}

// Children go first, while the owner's list still exists for them to leave; only then does this
// component leave its own owner's list.
TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

// The loop ends only because each child's destructor calls RemoveComponent on its owner, so
// everything in the list must have this component as its owner_.
void TComponent::DestroyComponents() {
  // Reverse of the order of insertion; each child removes itself from our list.
  while (!components_.empty()) delete components_.back();
}

void TComponent::InsertComponent(TComponent* c) { components_.push_back(c); }

// Does nothing when the component is not in the list.
void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  if (it != components_.end()) components_.erase(it);
}

// Searches direct children only, in insertion order, so the first of several equal names wins.
TComponent* TComponent::FindComponent(const AnsiString& name) const {
  for (TComponent* c : components_)
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

bool TComponent::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "Name") {
    // Goes through the virtual SetName, so a subclass that overrides it also sees names that come
    // from a layout.
    SetName(value.AsString());
    return true;
  }
  if (name == "Tag") {
    Tag = value.AsInteger();
    return true;
  }
  // A non-visual component's place in the designer: kept by layouts, meaningless here.
  if (name == "Left" || name == "Top") return true;
  return false;
}

bool TComponent::SetEvent(const std::string&, const std::any&) { return false; }

void ThrowEventTypeMismatch(const std::string& eventName) {
  throw EPropertyError(FormatS("Invalid handler type for event %s", {AnsiString(eventName)}));
}

// Registering a name again replaces the earlier factory.
void RegisterComponentClass(const std::string& className, TComponentFactory factory) {
  Registry()[className] = std::move(factory);
}

// The match is case-sensitive. The pointer stays valid when more classes are registered, because
// map nodes do not move.
const TComponentFactory* FindComponentClass(const std::string& className) {
  auto it = Registry().find(className);
  return it == Registry().end() ? nullptr : &it->second;
}

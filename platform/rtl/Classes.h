// TObject and TComponent: ownership and the hooks that the layout reader uses to build a
// window from its form description. Below Qt, so that table components are components too.
//
// An owner destroys what it owns, in the reverse of the order in which it was given them.
// The layout reader makes a component by class name, sets its properties by name
// (SetProperty), binds its events to the root's handlers by name (SetEvent), and when
// every component of the layout has its properties calls Loaded() on each in layout order.
// A nested object is owned by the root too; SetParentComponent tells it what encloses it.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/AnsiString.h"

class TObject {
 public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A property value as a layout file writes it. Strings are converted to code page 936.
struct TPropValue {
  enum class Kind { Integer, Float, String, Ident, Boolean, Set, List, Binary, Collection };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  double real = 0;
  AnsiString text;               // String; Ident holds the identifier here too
  std::vector<std::string> set;  // Set: the identifiers inside [ ]
  std::vector<TPropValue> list;  // List: the values inside ( )
  std::string binary;            // Binary: the bytes inside { }
  // Collection: the items inside < >, each a list of (property name, value).
  std::vector<std::vector<std::pair<std::string, TPropValue>>> items;

  // Convenience readers; each raises EPropertyError when the kind does not fit.
  std::int64_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  const AnsiString& AsString() const;
  const std::string& AsIdent() const;
};

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const char* ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return owner_; }
  const AnsiString& Name() const { return name_; }
  virtual void SetName(const AnsiString& name) { name_ = name; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int i) const { return components_.at(static_cast<std::size_t>(i)); }
  TComponent* FindComponent(const AnsiString& name) const;  // without regard to case

  std::int64_t Tag = 0;

  // Layout hooks. SetProperty returns false for a property this class does not have;
  // the reader then reports it by name. Subclasses handle their own names and defer to
  // the base for the rest.
  virtual bool SetProperty(const std::string& name, const TPropValue& value);
  // Binds an event ("OnCreate") to a handler (a std::function of the event's own type,
  // held in the any). Returns false for an event this class does not have; raises
  // EPropertyError when the handler has the wrong type.
  virtual bool SetEvent(const std::string& name, const std::any& handler);
  // The component that this one is nested in within the layout (a control's parent, a
  // field's table), before its properties are set. Components that care override it.
  virtual void SetParentComponent(TComponent* /*parent*/) {}
  // After every component of the layout has its properties, in layout order.
  virtual void Loaded() { loading_ = false; }
  bool Loading() const { return loading_; }
  void BeginLoading() { loading_ = true; }

  // The window that owns this component was closed: it stays hidden until the end of the
  // program, so what it holds back for the user goes now (a data set lets go of its
  // pending change and its lock).
  virtual void OwnerClosed() {}

  // Destroys the owned components now, newest first (the destructor does it otherwise);
  // a window calls it so that its components go while the window is still whole.
  void DestroyComponents();

  // Lets an owned component leave before its owner ends (its destructor calls this).
  void RemoveComponent(TComponent* c);
  void InsertComponent(TComponent* c);

 private:
  TComponent* owner_ = nullptr;
  AnsiString name_;
  std::vector<TComponent*> components_;
  bool loading_ = false;
};

// Binding helper for SetEvent: takes the handler out of the any when its type fits.
template <typename Fn>
bool AssignEvent(Fn& slot, const std::any& handler, const std::string& eventName) {
  if (const Fn* f = std::any_cast<Fn>(&handler)) {
    slot = *f;
    return true;
  }
  void ThrowEventTypeMismatch(const std::string&);
  ThrowEventTypeMismatch(eventName);
  return false;
}

// The class registry of the layout reader.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterComponentClass(const std::string& className, TComponentFactory factory);
// nullptr when no class of that name is registered.
const TComponentFactory* FindComponentClass(const std::string& className);

// Registers class C under its name at static-initialisation time of the defining unit:
//   LD_REGISTER_COMPONENT(TTable)
#define LD_REGISTER_COMPONENT(C)                                                                 \
  namespace {                                                                                    \
  const bool ld_registered_##C =                                                                 \
      (RegisterComponentClass(#C, [](TComponent* o) -> TComponent* { return new C(o); }), true); \
  }

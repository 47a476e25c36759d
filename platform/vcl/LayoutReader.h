// The layout reader: the classic text form description.
//
//   object Name: TClass            (or "object TClass" without a name)
//     Prop = value                 (dotted names: Font.Name = 'Tahoma')
//     object Child: TClass ... end
//   end
//
// Values: strings ('...' with '' for a quote, #nnn character codes, adjacent pieces and +
// joining them across lines), integers (decimal, $hex), floats, True/False, identifiers,
// sets [a, b], lists ( v v ), item collections < item Prop = v end ... > and binary data
// { hex }. Layout files are UTF-8; strings become code page 936.
//
// Parsing gives a tree; building it under a form makes each component by class name (the
// form owns all of them), nests controls in their parent, sets properties, binds events to
// the form's handlers, and after all of it calls Loaded() on the form and then on every
// component in layout order.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"

LD_DECLARE_EXCEPTION(EParserError, Exception);
LD_DECLARE_EXCEPTION(EResNotFound, Exception);

class TForm;

struct TLayoutProperty {
  std::string name;
  TPropValue value;
  int line = 0;
};

struct TLayoutObject {
  std::string name;
  std::string className;
  int line = 0;
  std::vector<TLayoutProperty> properties;
  std::vector<TLayoutObject> children;
};

// Raises EParserError "<what> on line <n>" for text that is not a layout.
TLayoutObject ParseLayout(std::string_view utf8);

// Builds the layout under root (whose own properties are the top object's). Unknown class:
// EClassNotFound "Class TFoo not found"; unknown property: EReadError "Error reading
// Table1.Foo: Property Foo does not exist"; unknown handler: EReadError "Error reading
// Button1.OnClick: Method Button1Click not found". Components made before a failure stay
// owned by root, which the caller destroys.
void BuildLayout(TForm* root, const TLayoutObject& layout);

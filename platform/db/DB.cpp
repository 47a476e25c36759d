/*
 * Turns a field type into a constant text that callers must not free; ftUnknown and values outside
 * the enumeration both give "Unknown".
 */
#include "platform/db/DB.h"

const char* FieldTypeName(TFieldType t) {
  switch (t) {
    case ftString:
      return "String";
    case ftSmallint:
      return "Smallint";
    case ftInteger:
      return "Integer";
    case ftBoolean:
      return "Boolean";
    case ftFloat:
      return "Float";
    case ftDate:
      return "Date";
    case ftDateTime:
      return "DateTime";
    case ftMemo:
      return "Memo";
    case ftUnknown:
      break;
  }
  return "Unknown";
}

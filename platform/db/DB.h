// The table layer's shared vocabulary: data set states, field kinds and the events that
// a data set sends to its data sources. Below Qt; the storage engine is platform/dbf.
#pragma once

#include <cstdint>

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftBoolean,
  ftFloat,
  ftDate,
  ftDateTime,
  ftMemo,
};

enum TFieldKind { fkData, fkCalculated, fkLookup };

// Filter options, a set of flags. foNoPartialCompare: a literal that ends in "*" is an
// ordinary value, so the filter passes only that exact text (not every text it begins).
enum TFilterOption : unsigned { foNoPartialCompare = 1u << 0 };
using TFilterOptions = unsigned;

// What a data set tells its data sources (and they their links).
enum TDataEvent {
  deFieldChange,    // info: the TField* whose value changed
  deRecordChange,   // the current record's values changed (info: field or null)
  deDataSetChange,  // the whole window of records changed
  deDataSetScroll,  // the window moved; info: distance in records (signed)
  deLayoutChange,   // field order or visibility changed
  deUpdateRecord,   // controls should hand their pending text to the fields
  deUpdateState,    // the state changed (browse, edit, insert, inactive)
  deFocusControl,   // info: TField** whose control should take the focus
};

// A record's place, valid while the table is open: the physical record number.
using TBookmark = std::uint32_t;

// The classic type names, as the type-mismatch message shows them.
const char* FieldTypeName(TFieldType t);

// The grid as screen readers and outside tests see it: a table of the rows it shows, with
// a column header per column and a cell per shown field value.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace dbgrid_detail {
// The accessibility factory for grid widgets (installed once, by the first grid).
QAccessibleInterface* GridAccessibleFactory(const QString& className, QObject* object);
}  // namespace dbgrid_detail

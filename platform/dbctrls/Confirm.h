// The question that the grid and the navigator ask before they delete a record.
#pragma once

namespace dbctrls_detail {
// "Delete record?" in a confirmation box (OK the default, Escape for Cancel); true for OK.
// Without an application object to ask through, nothing is deleted.
bool ConfirmRecordDelete();
}  // namespace dbctrls_detail

#pragma once
// The outcome of a cursor's change operation (Edit, Post, Delete, Cancel),
// kept in the cursor's FErrorCode: 0 success, a negative value the reason
// the change was not made. The dataset raises ENEVEngineError with it
// ("Nevorate Engine Error # -2 Error updating record"), so the values are
// part of the messages users see and never change. A record the table could
// not store is raised by the post itself, as ENEVEngineError with
// coInsertNotStored and the failure behind it: that outcome is never kept.

#include <cstdint>

enum TNEVCursorOutcome : int32_t {
    coSuccess = 0,
    coInsertNotStored = -1,      // raised by InternalPost, never kept (see above)
    coUpdateNotStored = -2,
    coDeleteFailed = -3,
    coChangedBeforeUpdate = -4,  // by another process
    coChangedBeforeDelete = -5,
    coGoneBeforeUpdate = -6,     // deleted by another process
    coGoneBeforeDelete = -7,
    coPreparationFailed = -8,    // an exception while preparing the post: FErrorMessage, FErrorCause
    coEditOfTemporary = -9,      // a temporary table's records are not changed
    coDeleteOfTemporary = -10,
    coCancelOfTemporary = -11,
    coRecordLocked = -12,
    coTableLocked = -13,
};

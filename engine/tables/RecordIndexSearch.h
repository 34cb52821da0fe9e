#pragma once
// The search bounds, search state and position cache of the record index.
//
// A scan search condition bounds a key search: the search values stand in
// the index's fields of KeyRecordBuffer (a memory record buffer), over the
// first KeyFieldCount index columns; with PartialCompare a string column
// matches every value that begins with the search text.

#include <cstdint>

#include "engine/indexes/KeyPath.h"
#include "engine/storage/DiskFormat.h"

struct TNEVScanSearchCondition {
    TNEVSearchCondition Condition = scNone;
    uint8_t* KeyRecordBuffer = nullptr;
    int32_t KeyRecordBufferSize = 0;
    int32_t KeyFieldCount = 0;
    int32_t IndexID = -1;
    bool PartialCompare = false;
    // Kept for the query layer, which builds conditions from expressions;
    // the index never reads them.
    const void* Expression = nullptr;
    bool CreatedFromExpression = false;
    const void* ParentExpressions = nullptr;
    const void* ParentExpressionNodes = nullptr;
    bool FExternalKeyRecordBuffer = false;
};

// The state of one FindRecord search (CreateSearchInfo / FreeSearchInfo).
struct TNEVIndexSearchInfo {
    bool GoForward = true;
    bool Started = false;
    TNEVKeyPath Current;
    bool HasEnd = false;
    TNEVKeyPath End;
};

// Where a cursor's current record stood in an index, so that the next step
// needs no search. Valid only for the same index, record and table state.
struct TNEVIndexPositionCache {
    TNEVKeyPath Position;
    int32_t IndexID = -1;
    TNEVPageItemID RecordID{-1, 0};
    int32_t TableState = -1;

    // Whether this is `recordID`'s place in index `indexID` while the table
    // is at `tableState`: the tree is then as it was, and the record there.
    bool Holds(int32_t indexID, const TNEVPageItemID& recordID, int32_t tableState) const {
        return IndexID == indexID && RecordID.PageNo == recordID.PageNo &&
               RecordID.PageItemNo == recordID.PageItemNo && TableState == tableState && Position.Count > 0;
    }
};

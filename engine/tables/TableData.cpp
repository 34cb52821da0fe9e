/*
 * Answers what does not depend on storage from the cursor list, the field manager and the cursor's
 * view. The delete and rename checks both go through OtherCursorsOpen, which compares cursors by
 * address. Record counts come from the view's bitmap or the derived class.
 */
#include "engine/tables/TableData.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/TablesDatabaseData.h"
#include "engine/tables/RecordBitmap.h"

TNEVTableData::TNEVTableData(TNEVTablesDatabaseData& databaseData, std::string tableName)
    : FDatabaseData(&databaseData), FTableName(std::move(tableName)) {}

TNEVTableData::~TNEVTableData() = default;

int64_t TNEVTableData::LastAutoincValue(int32_t fieldNo, TNEVSessionSequenceValues* session) {
    if (!FFieldManager) NEVRaise(30622, "Nil pointer occured");
    return FFieldManager->GetLastAutoinc(session, fieldNo);
}

int64_t TNEVTableData::GetRecordCount(TNEVTableDataCursor& cursor) {
    if (cursor.IsViewRestricted()) {
        // The refresh comes before the fetch, or an outdated bitmap could be counted. A null
        // bitmap falls through to the table's own count.
        cursor.RefreshRecordBitmap();
        if (TNEVRecordBitmap* bitmap = cursor.ActiveRecordBitmap()) return bitmap->GetRecordCount();
    }
    return InternalGetRecordCount(cursor);
}

bool TNEVTableData::HasCursor(const TNEVTableDataCursor& cursor) const {
    return std::find(FCursorList.begin(), FCursorList.end(), &cursor) != FCursorList.end();
}

bool TNEVTableData::OtherCursorsOpen(const TNEVTableDataCursor& cursor) const {
    // False for an empty list or one holding just this cursor; an unlisted cursor sees every
    // listed one as other.
    return std::any_of(FCursorList.begin(), FCursorList.end(),
                       [&](const TNEVTableDataCursor* other) { return other != &cursor; });
}

void TNEVTableData::CheckCanDeleteTable(const TNEVTableDataCursor& cursor, bool designMode) const {
    if (!designMode && OtherCursorsOpen(cursor))
        NEVRaise(20017, "Cannot delete table '%s'. Table is open by another dataset", FTableName);
}

void TNEVTableData::CheckCanRenameTable(const TNEVTableDataCursor& cursor) const {
    if (OtherCursorsOpen(cursor))
        NEVRaise(10150, "Cannot rename table '%s'. Table is open by another dataset", FTableName);
}

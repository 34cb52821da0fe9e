#pragma once
// The record-copy interface both stores offer the conversion job: one cursor
// per opened table or query. Field names are matched case-insensitively.
// Failures are exceptions (std::exception subclasses with the store's own
// message).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "job/BlobValueReader.h"
#include "job/FieldValue.h"

namespace baselift {

class RecordCursor {
public:
    virtual ~RecordCursor() = default;

    virtual void First() = 0;        // first record, or end when there is none
    virtual void Next() = 0;         // advance; past the last record Eof() turns true
    virtual bool Eof() const = 0;    // true at once for an empty table
    virtual void Last() = 0;         // last record
    virtual int64_t RecNo() const = 0;        // 1-based number of the current record
    virtual int64_t RecordCount() = 0;        // records of the table

    virtual void Append() = 0;       // begin a new record, every field null
    virtual void Post() = 0;         // store it; raises when the store rejects it
    virtual void Cancel() = 0;       // abandon the record Append began

    virtual FieldValue GetValue(std::string_view field) = 0;
    // The BLOB `field` of the current record, to be read in pieces while the
    // cursor stays on the record; null for a null field. A store that can
    // stream a large value does; by default the value is read whole.
    virtual std::unique_ptr<BlobValueReader> OpenBlob(std::string_view field) {
        FieldValue value = GetValue(field);
        if (value.IsNull()) return nullptr;
        if (!value.IsBlob()) throw std::runtime_error("Field '" + std::string(field) + "' does not hold bytes");
        return std::make_unique<BytesValueReader>(value.TakeBlob());
    }
    // The stored bytes of the text `field` of the current record (the
    // code page's on the desktop side, UTF-8 on the mobile side), to be read
    // in pieces while the cursor stays on the record, where the store can
    // stream a large text; null where it is read whole with GetValue.
    virtual std::unique_ptr<BlobValueReader> OpenLongText(std::string_view /*field*/) { return nullptr; }
    virtual void SetValue(std::string_view field, const FieldValue& value) = 0;
    // The same, handing the value over: a store that keeps the value until
    // Post takes its text or bytes instead of copying them.
    virtual void SetValue(std::string_view field, FieldValue&& value) {
        SetValue(field, static_cast<const FieldValue&>(value));
    }
    // The BLOB `field` of the new record from the same-named field of
    // source's current record: null stays null, zero bytes stay zero bytes.
    virtual void CopyBlob(std::string_view field, RecordCursor& source) = 0;

    virtual void SuspendNotifications() = 0;
    virtual void ResumeNotifications() = 0;
};

}  // namespace baselift

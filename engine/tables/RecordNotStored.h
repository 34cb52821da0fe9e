#pragma once
// ENEVRecordNotStored: the table data could not store a new record (the
// record manager failed to give it a slot: a full disk, a damaged record
// page or page index). Raised by TNEVDiskTableData::InsertRecord after the
// change is cancelled; the cursor reports it as coInsertNotStored. `Cause`
// is the failure the record manager met, with its kind and codes.

#include <exception>

#include "engine/foundation/NEVExcept.h"

class ENEVRecordNotStored : public std::exception {
public:
    explicit ENEVRecordNotStored(TNEVErrorInfo cause) : FCause(std::move(cause)) {}
    const char* what() const noexcept override { return FCause.Message.c_str(); }
    const TNEVErrorInfo& Cause() const { return FCause; }

private:
    TNEVErrorInfo FCause;
};

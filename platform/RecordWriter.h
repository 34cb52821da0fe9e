#pragma once
// The records of `dump`, for either edition, as JSON lines or CSV.
//
// jsonl: one object per record, keys the field names in field order;
// integers and floating values as numbers, logical values as true/false,
// texts as strings, no value as null, and BLOB bytes as {"$hex": "…"} or
// {"$base64": "…"} so that they cannot be taken for text (or left out).
// csv: a header of field names (unless left out), then one record a line;
// BLOB bytes as hex or base64 text (or written as no value); no value as the
// null text, an empty text as "".

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CsvWriter.h"

namespace baselift::cli {

// One field's value as either edition gives it.
struct DumpValue {
    enum Kind { Null, Integer, Real, Logical, Text, Blob } kind = Null;
    int64_t integer = 0;  // Integer, Logical
    double real = 0;      // Real
    std::string bytes;    // Text (UTF-8) or Blob

    static DumpValue OfInteger(int64_t v) { return {Integer, v, 0, {}}; }
    static DumpValue OfReal(double v) { return {Real, 0, v, {}}; }
    static DumpValue OfLogical(bool v) { return {Logical, v ? 1 : 0, 0, {}}; }
    static DumpValue OfText(std::string utf8) { return {Text, 0, 0, std::move(utf8)}; }
    static DumpValue OfBlob(std::string bytes) { return {Blob, 0, 0, std::move(bytes)}; }
};

struct DumpFormat {
    enum Kind { Jsonl, Csv } kind = Jsonl;
    enum BlobEncoding { Hex, Base64, Skip } blob = Hex;
    std::string nullText;  // csv only
    bool header = true;    // csv only
};

class RecordWriter {
public:
    RecordWriter(std::FILE* out, DumpFormat format);

    // The field names; called once, before the first record.
    void Begin(std::vector<std::string> names);
    void Write(const std::vector<DumpValue>& record);

private:
    std::FILE* out_;
    DumpFormat format_;
    CsvWriter csv_;
    std::vector<std::string> names_;
    std::vector<std::optional<std::string>> fields_;  // reused between CSV records
};

}  // namespace baselift::cli

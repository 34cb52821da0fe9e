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
//
// A BLOB is written as it is read, a piece at a time, in both formats: its
// encoding is never held whole, so a value of any size costs a few pieces.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BlobPieces.h"
#include "platform/CsvWriter.h"

namespace baselift::cli {

// One field's value as either edition gives it.
struct DumpValue {
    enum Kind { Null, Integer, Real, Logical, Text, Blob } kind = Null;
    int64_t integer = 0;  // Integer, Logical
    double real = 0;      // Real
    std::string bytes;    // Text (UTF-8) or Blob held whole
    // Blob read on demand instead of held: `blobSize` bytes that `readBlob`
    // hands over during RecordWriter::Write.
    int64_t blobSize = 0;
    BlobReader readBlob;

    static DumpValue OfInteger(int64_t v) { return Of(Integer, [&](DumpValue& d) { d.integer = v; }); }
    static DumpValue OfReal(double v) { return Of(Real, [&](DumpValue& d) { d.real = v; }); }
    // Kept without a caller: the constructor of a logical value, beside those of the other kinds the writer formats.
    static DumpValue OfLogical(bool v) { return Of(Logical, [&](DumpValue& d) { d.integer = v ? 1 : 0; }); }
    static DumpValue OfText(std::string utf8) { return Of(Text, [&](DumpValue& d) { d.bytes = std::move(utf8); }); }
    // Kept without a caller: the constructor of a BLOB value, beside those of the other kinds the writer formats.
    static DumpValue OfBlob(std::string bytes) { return Of(Blob, [&](DumpValue& d) { d.bytes = std::move(bytes); }); }
    static DumpValue OfStreamedBlob(int64_t size, BlobReader read) {
        return Of(Blob, [&](DumpValue& d) {
            d.blobSize = size;
            d.readBlob = std::move(read);
        });
    }

private:
    template <class Set>
    static DumpValue Of(Kind kind, Set set) {
        DumpValue d;
        d.kind = kind;
        set(d);
        return d;
    }
};

struct DumpFormat {
    enum Kind { Jsonl, Csv } kind = Jsonl;
    enum BlobEncoding { Hex, Base64, Skip } blob = Hex;
    std::string nullText;  // csv only
    bool header = true;    // csv only
    // Output to a terminal: the controls in names and texts are written as
    // TerminalSafe escapes (the records' line breaks stay), so a value
    // cannot recolour or clear the screen. Piped output is exact.
    bool terminalSafe = false;
};

class RecordWriter {
public:
    RecordWriter(std::FILE* out, DumpFormat format);

    // The field names; called once, before the first record.
    void Begin(std::vector<std::string> names);
    void Write(const std::vector<DumpValue>& record);

private:
    void WriteJsonLine(const std::vector<DumpValue>& record);
    void WriteCsvLine(const std::vector<DumpValue>& record);
    // Writes the BLOB's encoding to the output, after what `line_` holds.
    void StreamBlob(const DumpValue& blob);
    void Flush();

    std::FILE* out_;
    DumpFormat format_;
    CsvWriter csv_;
    std::vector<std::string> names_;
    std::string line_;  // the text of the record not yet written, reused between records
};

}  // namespace baselift::cli

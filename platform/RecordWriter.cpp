/*
 * Writes dump records to the caller's stream, as one JSON object a line or as CSV. Begin stores
 * the field names and writes them out if a CSV header is wanted; Write checks each record against
 * those names and converts it value by value. Begin has to come first, because Write takes the
 * expected field count and the JSON keys from names_.
 */
#include "platform/RecordWriter.h"

#include <stdexcept>

#include "platform/Json.h"

namespace baselift::cli {
namespace {

// Everything but Base64 comes out as hex, so Skip has to be dealt with earlier: CsvOf returns
// before calling this, and Write leaves the field out of the object.
std::string EncodeBlob(const std::string& bytes, DumpFormat::BlobEncoding encoding) {
    return encoding == DumpFormat::Base64 ? Base64(bytes) : Hex(bytes);
}

Json JsonOf(const DumpValue& v, DumpFormat::BlobEncoding encoding) {
    switch (v.kind) {
        case DumpValue::Integer: return v.integer;
        case DumpValue::Real: return v.real;  // non-finite values are written as null
        case DumpValue::Logical: return v.integer != 0;
        case DumpValue::Text: return v.bytes;
        case DumpValue::Blob:
            return Json::object({{encoding == DumpFormat::Base64 ? "$base64" : "$hex", EncodeBlob(v.bytes, encoding)}});
        case DumpValue::Null: break;
    }
    return nullptr;
}

// nullopt means no value, which differs from an empty text: that stays an engaged, empty string.
std::optional<std::string> CsvOf(const DumpValue& v, DumpFormat::BlobEncoding encoding) {
    switch (v.kind) {
        case DumpValue::Integer: return std::to_string(v.integer);
        case DumpValue::Real: return JsonText(Json(v.real));  // shortest text that reads back the same
        case DumpValue::Logical: return v.integer != 0 ? "true" : "false";
        case DumpValue::Text: return v.bytes;
        case DumpValue::Blob:
            if (encoding == DumpFormat::Skip) return std::nullopt;
            return EncodeBlob(v.bytes, encoding);
        case DumpValue::Null: break;
    }
    return std::nullopt;
}

}  // namespace

// csv_ reads format_.nullText, so format_ must stay declared before csv_: members are initialised
// in declaration order.
RecordWriter::RecordWriter(std::FILE* out, DumpFormat format)
    : out_(out), format_(std::move(format)), csv_(out, format_.nullText) {}

void RecordWriter::Begin(std::vector<std::string> names) {
    names_ = std::move(names);
    if (format_.kind != DumpFormat::Csv || !format_.header) return;
    fields_.assign(names_.begin(), names_.end());
    csv_.WriteRecord(fields_);
}

void RecordWriter::Write(const std::vector<DumpValue>& record) {
    // Also keeps names_[i] below within bounds.
    if (record.size() != names_.size()) throw std::logic_error("a record's field count differs from its header's");
    if (format_.kind == DumpFormat::Csv) {
        // Without a header Begin leaves fields_ empty, so the row gets its size here.
        fields_.resize(record.size());
        for (size_t i = 0; i < record.size(); ++i) fields_[i] = CsvOf(record[i], format_.blob);
        csv_.WriteRecord(fields_);
        return;
    }
    Json object = Json::object();
    for (size_t i = 0; i < record.size(); ++i) {
        if (record[i].kind == DumpValue::Blob && format_.blob == DumpFormat::Skip) continue;
        object[names_[i]] = JsonOf(record[i], format_.blob);
    }
    std::string line = JsonText(object);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out_);
}

}  // namespace baselift::cli

#include "platform/RecordWriter.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Json.h"
#include "platform/OutputWrite.h"
#include "platform/TerminalText.h"

namespace baselift::cli {
namespace {

// The length of a value's encoding: two digits a byte, or four characters
// for every group of three bytes begun.
uint64_t EncodedLength(uint64_t size, DumpFormat::BlobEncoding encoding) {
    return encoding == DumpFormat::Base64 ? (size + 2) / 3 * 4 : size * 2;
}

uint64_t BlobSize(const DumpValue& v) { return v.readBlob ? uint64_t(v.blobSize) : v.bytes.size(); }

// Hands a BLOB's bytes to `sink` in pieces, whether it is held or read on demand.
void ReadPieces(const DumpValue& v, const BlobPieceSink& sink) {
    if (v.readBlob) return v.readBlob(sink);
    const std::string_view bytes = v.bytes;
    for (size_t at = 0; at < bytes.size(); at += kBlobPieceSize) sink(bytes.substr(at, kBlobPieceSize));
}

// Encodes one value piece by piece, in the order the pieces come. Base64
// encodes whole groups of three bytes and keeps the 0 to 2 bytes left over
// for the next piece, so that only the last group is padded and the joined
// output is the base64 of the whole value.
class PieceEncoder {
public:
    PieceEncoder(DumpFormat::BlobEncoding encoding, const BlobPieceSink& out) : encoding_(encoding), out_(out) {}

    void Add(std::string_view piece) {
        if (encoding_ != DumpFormat::Base64) return out_(Hex(piece));
        if (!carry_.empty()) {
            const size_t take = std::min(piece.size(), 3 - carry_.size());
            carry_.append(piece.substr(0, take));
            piece.remove_prefix(take);
            if (carry_.size() < 3) return;
            out_(Base64(carry_));
            carry_.clear();
        }
        const size_t whole = piece.size() / 3 * 3;
        if (whole) out_(Base64(piece.substr(0, whole)));
        carry_.assign(piece.substr(whole));
    }

    void Finish() {
        if (!carry_.empty()) out_(Base64(carry_));
        carry_.clear();
    }

private:
    DumpFormat::BlobEncoding encoding_;
    const BlobPieceSink& out_;
    std::string carry_;
};

void EncodeBlob(const DumpValue& v, DumpFormat::BlobEncoding encoding, const BlobPieceSink& out) {
    PieceEncoder encoder(encoding, out);
    ReadPieces(v, [&](std::string_view piece) { encoder.Add(piece); });
    encoder.Finish();
}

Json JsonOf(const DumpValue& v) {
    switch (v.kind) {
        case DumpValue::Integer: return v.integer;
        case DumpValue::Real: return v.real;  // non-finite values are written as null
        case DumpValue::Logical: return v.integer != 0;
        case DumpValue::Text: return v.bytes;
        case DumpValue::Blob:  // streamed by the caller
        case DumpValue::Null: break;
    }
    return nullptr;
}

std::optional<std::string> CsvOf(const DumpValue& v) {
    switch (v.kind) {
        case DumpValue::Integer: return std::to_string(v.integer);
        case DumpValue::Real: return JsonText(Json(v.real));  // shortest text that reads back the same
        case DumpValue::Logical: return v.integer != 0 ? "true" : "false";
        case DumpValue::Text: return v.bytes;
        case DumpValue::Blob:  // streamed by the caller, or left out
        case DumpValue::Null: break;
    }
    return std::nullopt;
}

}  // namespace

RecordWriter::RecordWriter(std::FILE* out, DumpFormat format)
    : out_(out), format_(std::move(format)), csv_(format_.nullText) {}

void RecordWriter::Begin(std::vector<std::string> names) {
    names_ = std::move(names);
    if (format_.kind != DumpFormat::Csv || !format_.header) return;
    line_.clear();
    for (size_t i = 0; i < names_.size(); ++i) {
        if (i > 0) line_ += ',';
        line_ += csv_.Field(names_[i]);
    }
    line_ += '\n';
    Flush();
}

void RecordWriter::Write(const std::vector<DumpValue>& record) {
    if (record.size() != names_.size()) throw std::logic_error("a record's field count differs from its header's");
    if (format_.kind == DumpFormat::Csv) WriteCsvLine(record);
    else WriteJsonLine(record);
}

// The object is written member by member: each key and each value that is
// not a BLOB is the JSON text nlohmann gives it, and a BLOB's encoding goes
// out piece by piece between the quotes of {"$hex": "…"}: hex digits and the
// base64 alphabet (A-Z a-z 0-9 + / =) need no escaping in a JSON string.
// The line is the one that nlohmann would give the whole object.
void RecordWriter::WriteJsonLine(const std::vector<DumpValue>& record) {
    line_ = '{';
    bool first = true;
    for (size_t i = 0; i < record.size(); ++i) {
        const DumpValue& v = record[i];
        if (v.kind == DumpValue::Blob && format_.blob == DumpFormat::Skip) continue;
        if (!first) line_ += ',';
        first = false;
        line_ += JsonText(Json(names_[i]));
        line_ += ':';
        if (v.kind != DumpValue::Blob) {
            line_ += JsonText(JsonOf(v));
            continue;
        }
        line_ += format_.blob == DumpFormat::Base64 ? R"({"$base64":")" : R"({"$hex":")";
        StreamBlob(v);
        line_ += "\"}";
    }
    line_ += "}\n";
    Flush();
}

void RecordWriter::WriteCsvLine(const std::vector<DumpValue>& record) {
    line_.clear();
    for (size_t i = 0; i < record.size(); ++i) {
        if (i) line_ += ',';
        const DumpValue& v = record[i];
        if (v.kind != DumpValue::Blob || format_.blob == DumpFormat::Skip) {
            line_ += csv_.Field(CsvOf(v));
            continue;
        }
        // An encoding holds no comma, quote or line break, so it is quoted
        // only when it is empty or equal to the null text; such an encoding
        // is no longer than the null text and is held to be compared.
        const uint64_t length = EncodedLength(BlobSize(v), format_.blob);
        if (length == 0 || length == format_.nullText.size()) {
            std::string encoded;
            EncodeBlob(v, format_.blob, [&](std::string_view piece) { encoded += piece; });
            line_ += csv_.Field(encoded);
            continue;
        }
        StreamBlob(v);
    }
    line_ += '\n';
    Flush();
}

void RecordWriter::StreamBlob(const DumpValue& blob) {
    Flush();
    EncodeBlob(blob, format_.blob, [&](std::string_view piece) { platform::WriteAll(out_, piece); });
}

void RecordWriter::Flush() {
    if (format_.terminalSafe) line_ = platform::TerminalSafeLines(line_);
    platform::WriteAll(out_, line_);
    line_.clear();
}

}  // namespace baselift::cli

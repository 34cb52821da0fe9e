#pragma once
// A BLOB value read from its start to its end in pieces, so that a value of
// any size passes through a buffer of the reader's choosing: the stores
// stream a large value from its pages (the desktop engine) or through
// SQLite's incremental BLOB I/O, and a conversion or a comparison holds a
// piece at a time instead of the whole value.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "job/FieldValue.h"

namespace baselift {

class BlobValueReader {
public:
    virtual ~BlobValueReader() = default;
    // The value's size in bytes; fixed while it is read.
    virtual int64_t Size() const = 0;
    // Up to `count` of the next bytes into `buffer`; the number given, 0 only
    // once all Size() bytes are read. A value that ends before its size
    // raises the store's error.
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;
    // The whole value, when the reader holds it in memory already (then it
    // can be handed on where it lies instead of read into another buffer);
    // null for a reader that streams.
    virtual const Bytes* Held() const { return nullptr; }
};

// A value already in memory (a small BLOB, or a store that reads whole).
class BytesValueReader : public BlobValueReader {
public:
    explicit BytesValueReader(Bytes bytes) : bytes_(std::move(bytes)) {}
    int64_t Size() const override { return int64_t(bytes_.size()); }
    size_t Read(uint8_t* buffer, size_t count) override {
        const size_t n = std::min(count, bytes_.size() - at_);
        if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    const Bytes* Held() const override { return &bytes_; }

private:
    Bytes bytes_;
    size_t at_ = 0;
};

}  // namespace baselift

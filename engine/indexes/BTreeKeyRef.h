#pragma once
// TNEVBTreeKeyRef: how a B-tree compares its keys. A tree stores fixed-size
// short keys (ShortKeySize bytes) followed by a reference of ReferenceSize
// bytes: a record id on the leaves of a table index, a 16-bit value on the
// leaves of a page index. The full key (FullKeySize bytes) is the uncut form
// of the short key; it is never stored and is only made from records when
// two short keys cannot be told apart.
//
// A key is the concatenation of its parts (TNEVKeyPart), one per index
// column, each at its own offset in the short and in the full key buffer.

#include <cstdint>
#include <vector>

#include "engine/foundation/NEVMemory.h"
#include "engine/foundation/NEVTypes.h"

struct TNEVKeyPart {
    int32_t OffsetInShortKeyBuffer = 0;
    int32_t OffsetInFullKeyBuffer = 0;
    int32_t OffsetInRecordBuffer = 0;  // the field's offset in the memory record buffer
    int32_t FieldNo = 0;               // the field's number, for its null bit
    int32_t ShortSize = 0;             // null flag + stored value bytes + AddedSize
    int32_t FullSize = 0;              // null flag + the whole value
    int32_t AddedSize = 0;             // 2 when the value is cut (two zero bytes end it), else 0
    TNEVBaseFieldType DataType = bftUnknown;
    bool Descending = false;
    bool CaseInsensitive = false;
};

class TNEVBTreeKeyRef {
public:
    TNEVBTreeKeyRef() = default;
    virtual ~TNEVBTreeKeyRef() = default;
    TNEVBTreeKeyRef(const TNEVBTreeKeyRef&) = delete;
    TNEVBTreeKeyRef& operator=(const TNEVBTreeKeyRef&) = delete;

    // Virtual operations, in slot order.
    virtual void SetPartCount(int32_t value);
    // Compares key1 with key2, the key of a stored entry whose reference is
    // reference2 (nullptr: none). reference1 is the reference key1 belongs
    // to, nullptr when key1 was made from the key ref's own record buffer.
    // mayUseFullKeys lets ties of cut parts be settled by the full keys read
    // from the records. Returns -1, 0 or 1.
    virtual int CompareShortKeys(const uint8_t* key1, const uint8_t* key2, const uint8_t* reference2,
                                 const uint8_t* reference1, int32_t sessionID, bool mayUseFullKeys) = 0;
    virtual int CompareFullKeys(const uint8_t* key1, const uint8_t* key2) = 0;

    int32_t PartCount() const { return int32_t(Parts.size()); }
    // Zero-filled key buffers of the engine's memory manager.
    TNEVMemPtr AllocShortKeyBuffer() const;
    TNEVMemPtr AllocFullKeyBuffer() const;
    // Kept without a caller: the release that pairs the two Alloc functions above.
    static void FreeAndNilKeyBuffer(TNEVMemPtr& keyBuffer) { keyBuffer.reset(); }
    // Size 6: record ids (PageNo signed, then PageItemNo unsigned); any other
    // size: byte by byte, unsigned.
    static int CompareReferences(const uint8_t* reference1, const uint8_t* reference2, int32_t size);

    int32_t ShortKeySize() const { return FShortKeySize; }
    int32_t FullKeySize() const { return FFullKeySize; }
    uint16_t ReferenceSize() const { return FReferenceSize; }
    int32_t CompareFieldCount() const { return FCompareFieldCount; }
    void SetCompareFieldCount(int32_t count) { FCompareFieldCount = count; }

    // Whether the last search in a page of this index ended after the page's
    // last entry (see TNEVBTreePage::FindPositionInPage): a hint, never
    // stored, that the next key is likely to go there too.
    bool AppendHint() const { return FAppendHint; }
    void SetAppendHint(bool hint) { FAppendHint = hint; }

    // The value comparison of a part whose order is that of a native
    // integer (null when the part is of another type).
    using TNEVValueCompare = int (*)(const uint8_t* value1, const uint8_t* value2);
    // When the key is one uncut integer part and every part is compared:
    // the comparison of that part's value, so that a search can compare two
    // keys in place (null flag first, then the value; SingleIntegerDescending
    // inverts the order) with no record read and no virtual call. Null for
    // any other key, which CompareShortKeys compares.
    TNEVValueCompare SingleIntegerCompare() const {
        return FCompareFieldCount == 1 && Parts.size() == 1 ? FSingleIntegerCompare : nullptr;
    }
    bool SingleIntegerDescending() const { return !Parts.empty() && Parts[0].Descending; }
    // The stored type of that part's value, for searches that decode the
    // keys of a page in place; None with SingleIntegerCompare null, and for
    // 64-bit values (which CompareShortKeys' order is kept for).
    enum class TNEVIntegerKeyType : uint8_t { None, Int8, UInt8, Int16, UInt16, Int32, UInt32 };
    TNEVIntegerKeyType SingleIntegerType() const {
        return SingleIntegerCompare() ? FSingleIntegerType : TNEVIntegerKeyType::None;
    }

    std::vector<TNEVKeyPart> Parts;

protected:
    TNEVValueCompare FSingleIntegerCompare = nullptr;
    TNEVIntegerKeyType FSingleIntegerType = TNEVIntegerKeyType::None;
    bool FAppendHint = false;
    int32_t FShortKeySize = 0;
    int32_t FFullKeySize = 0;
    uint16_t FReferenceSize = 0;
    int32_t FCompareFieldCount = 0;
};

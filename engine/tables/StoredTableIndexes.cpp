#include "engine/tables/StoredTableIndexes.h"

#include <algorithm>
#include <map>

#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/BlobFieldStream.h"
#include "engine/tables/BlobFormat.h"
#include "engine/tables/BlobSmallPage.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordManager.h"
#include "engine/tables/StoredTable.h"

namespace {

std::string RecordText(const TNEVPageItemID& id) {
    return "record (" + std::to_string(id.PageNo) + ", " + std::to_string(id.PageItemNo) + ")";
}

// Counts the findings of one kind and stops listing them past the limit.
class TFindingCounter {
public:
    TFindingCounter(std::vector<std::string>& findings, std::string prefix)
        : FFindings(findings), FPrefix(std::move(prefix)) {}
    ~TFindingCounter() {
        if (FCount > TNEVStoredTableIndexes::kMaxFindingsPerKind)
            FFindings.push_back(FPrefix + std::to_string(FCount - TNEVStoredTableIndexes::kMaxFindingsPerKind) +
                                " more like the above");
    }
    void Add(const std::string& text) {
        if (++FCount <= TNEVStoredTableIndexes::kMaxFindingsPerKind) FFindings.push_back(FPrefix + text);
    }

private:
    std::vector<std::string>& FFindings;
    std::string FPrefix;
    int FCount = 0;
};

// The tree checks that find two keys out of order: within a leaf, among a
// node's separators, and across a separator.
bool IsOrderFinding(int32_t nativeError) {
    return nativeError == 20028 || nativeError == 20029 || nativeError == 20030 || nativeError == 20031;
}

// Whether the index orders by a text column, whose order is the collation's.
bool HasTextKey(const TNEVBTreeKeyRef& keyRef) {
    for (const TNEVKeyPart& part : keyRef.Parts) {
        switch (part.DataType) {
            case bftChar:
            case bftVarchar:
            case bftBytes:
            case bftWideChar:
            case bftWideVarchar: return true;
            default: break;
        }
    }
    return false;
}

}  // namespace

TNEVStoredTableIndexes::TNEVStoredTableIndexes(TNEVDiskPageManager& pageManager, TNEVStoredTable& table,
                                               int32_t sessionID)
    : LPageManager(pageManager), LTable(table), FSessionID(sessionID) {
    FIndexManager = std::make_unique<TNEVBaseIndexManager>(*this, pageManager);
    FIndexManager->CreateIndexDefs(table.IndexDefs());
    FBlobManager = std::make_unique<TNEVDiskBlobManager>(pageManager, table.RecordManager(), table.FieldManager());
    FBlobManager->BlobPageIndex().OpenIndex(table.BlobPageIndexRoot());
}

TNEVStoredTableIndexes::~TNEVStoredTableIndexes() = default;

TNEVBaseRecordManager& TNEVStoredTableIndexes::RecordManager() { return LTable.RecordManager(); }

const TNEVFieldDefs& TNEVStoredTableIndexes::FieldDefs() const { return LTable.FieldDefs(); }

int32_t TNEVStoredTableIndexes::GetNewObjectId() { NEVRaise(20271, "Table '%s' is opened read only", LTable.Name()); }

std::string TNEVStoredTableIndexes::Prefix() const { return "Table '" + LTable.Name() + "': "; }

// A text index out of order is most often one written in another text order
// (a collation that sorted hyphens, apostrophes or spaces otherwise), and
// repair, which builds every index anew, puts it in the platform's order.
std::string TNEVStoredTableIndexes::IndexFinding(const TNEVIndexDef& def, TNEVBTreeRecordIndex* index,
                                                 const ENEVException& e) const {
    std::string finding = Prefix() + "index '" + def.Name() + "': " + e.what();
    if (index != nullptr && IsOrderFinding(e.NativeError()) && HasTextKey(index->KeyRef())) {
        finding += "; its text keys are not in the platform's text order (written in another order, or "
                   "damaged): repair rebuilds the index in that order";
    }
    return finding;
}

int32_t TNEVStoredTableIndexes::FindIndexByName(const std::string& indexName) const {
    const TNEVIndexDef* def = FIndexManager->IndexDefs().GetIndexDefByName(indexName);
    return def ? def->ObjectID() : -1;
}

void TNEVStoredTableIndexes::WalkIndex(
    int32_t indexID, const std::function<bool(const TNEVPageItemID& recordID, const uint8_t* record)>& visit) {
    std::vector<uint8_t> record(size_t(std::max(MemoryRecordBufferSize(), 1)));
    TNEVNavigationInfo info;
    info.IndexID = indexID;
    info.RecordBuffer = record.data();
    info.GetRecordMode = grmNext;
    info.FirstPosition = true;
    TNEVIndexPositionCache cache;
    TNEVBaseIndexManager& manager = *FIndexManager;
    for (;;) {
        manager.GetRecordBuffer(FSessionID, info, LTable.TableState(), &cache);
        if (info.GetRecordResult != grrOK) return;
        if (!visit(info.RecordID, record.data())) return;
    }
}

TNEVStoredBlobValue::TNEVStoredBlobValue(TNEVDiskBlobManager& blobs, int32_t sessionID,
                                         std::vector<uint8_t> recordBuffer, int32_t fieldNo)
    : LBlobs(blobs), FRecordBuffer(std::move(recordBuffer)), FFieldNo(fieldNo) {
    FLarge = LBlobs.OpenLargeBlobForReading(sessionID, FRecordBuffer.data(), fieldNo);
    if (FLarge) {
        FSize = FLarge->GetSize();
        return;
    }
    try {
        // Loaded first, so that a damaged value raises its own error rather
        // than the stream's general one.
        LBlobs.ReadBlob(sessionID, FRecordBuffer.data(), fieldNo);
        FStream = LBlobs.CreateBlobStream(sessionID, FRecordBuffer.data(), fieldNo, false, false);
        FSize = FStream->GetSize();
    } catch (...) {
        FStream.reset();
        LBlobs.ClearBlobInRecordBuffer(FRecordBuffer.data(), FFieldNo, true);
        throw;
    }
}

TNEVStoredBlobValue::~TNEVStoredBlobValue() {
    FStream.reset();  // the stream reads the cache entry, which goes next
    LBlobs.ClearBlobInRecordBuffer(FRecordBuffer.data(), FFieldNo, true);
}

void TNEVStoredBlobValue::ReadExact(void* buffer, int64_t count) {
    if (count > 0) (FLarge ? *FLarge : static_cast<TNEVStream&>(*FStream)).ReadBufferExact(buffer, count, 20272);
}

std::unique_ptr<TNEVStoredBlobValue> TNEVStoredTableIndexes::OpenBlobValue(const uint8_t* record, int32_t fieldNo) {
    if (NEVIsFieldNull(record, fieldNo)) return nullptr;
    // A private copy: the manager names its cache entry in the buffer.
    return std::make_unique<TNEVStoredBlobValue>(
        *FBlobManager, FSessionID, std::vector<uint8_t>(record, record + MemoryRecordBufferSize()), fieldNo);
}

std::vector<uint8_t> TNEVStoredTableIndexes::ReadBlobValue(const uint8_t* record, int32_t fieldNo) {
    std::vector<uint8_t> value;
    const std::unique_ptr<TNEVStoredBlobValue> stored = OpenBlobValue(record, fieldNo);
    if (!stored) return value;
    value.resize(size_t(stored->Size()));
    stored->ReadExact(value.data(), int64_t(value.size()));
    return value;
}

int32_t TNEVStoredTableIndexes::ReadThrough(const uint8_t* record, int32_t fieldNo) {
    const std::unique_ptr<TNEVStoredBlobValue> stored = OpenBlobValue(record, fieldNo);
    if (!stored) return -1;
    std::vector<uint8_t> piece(size_t(std::min<int64_t>(stored->Size(), int64_t(1) << 20)));
    for (int64_t left = stored->Size(); left > 0;) {
        const int64_t n = std::min<int64_t>(left, int64_t(piece.size()));
        stored->ReadExact(piece.data(), n);
        left -= n;
    }
    return stored->IsLarge() ? -1 : NEVReadBlobReference(record + FieldDefs().GetFieldDef(fieldNo).MemoryOffset()).PageNo;
}

bool TNEVStoredTableIndexes::Check(std::vector<std::string>& findings) {
    const size_t before = findings.size();
    try {
        LTable.RecordManager().ValidateRecordPageIndex(FSessionID);
    } catch (const ENEVException& e) {
        findings.push_back(Prefix() + "record page index: " + e.what());
    }
    CheckIndexes(findings);
    CheckBlobs(findings);
    return findings.size() == before;
}

namespace {

uint64_t IDKey(const TNEVPageItemID& id) { return (uint64_t(uint32_t(id.PageNo)) << 16) | id.PageItemNo; }

TNEVPageItemID IDOfKey(uint64_t key) { return TNEVPageItemID{int32_t(uint32_t(key >> 16)), uint16_t(key & 0xFFFF)}; }

// The leaf entries of one index, sorted by record id, with their keys.
struct TIndexEntries {
    TNEVBTreeRecordIndex* Index = nullptr;
    std::vector<std::pair<uint64_t, size_t>> Entries;  // record id key, offset of the key in Keys
    std::vector<uint8_t> Keys;
    std::vector<bool> Matched;
    std::unique_ptr<TFindingCounter> Findings;
};

}  // namespace

namespace {

// An order-independent fingerprint of a set of (record id, key bytes) pairs:
// their number and two sums of independently mixed 64-bit hashes of each
// pair. It takes constant memory however many pairs it sees; two sets with
// equal fingerprints are taken to be equal (a chance of about 2^-128 that
// they are not), and unequal fingerprints say only that the sets differ.
class TEntrySetFingerprint {
public:
    void Add(uint64_t idKey, const uint8_t* key, size_t size) {
        uint64_t h1 = 0xCBF29CE484222325ull ^ idKey;
        uint64_t h2 = 0x9E3779B97F4A7C15ull + idKey;
        for (size_t i = 0; i < size; ++i) {
            h1 = (h1 ^ key[i]) * 0x100000001B3ull;
            h2 = Mix(h2 + key[i]);
        }
        ++FCount;
        FSum1 += Mix(h1);
        FSum2 += Mix(h2 ^ 0xD6E8FEB86659FD93ull);
    }
    uint64_t Count() const { return FCount; }
    bool operator==(const TEntrySetFingerprint&) const = default;

private:
    static uint64_t Mix(uint64_t x) {  // the splitmix64 finaliser
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
    uint64_t FCount = 0, FSum1 = 0, FSum2 = 0;
};

}  // namespace

// A sound table is told in constant memory: each index is walked once along
// its leaves and the records once in physical order, and the fingerprint of
// each index's (record, key) pairs is compared with the fingerprint of the
// pairs the records make. Only an index whose fingerprints or counts differ
// (or when the records cannot be read) is checked again entry by entry
// (CheckIndexEntries), which names every record at fault.
void TNEVStoredTableIndexes::CheckIndexes(std::vector<std::string>& findings) {
    const TNEVIndexDefs& defs = FIndexManager->IndexDefs();
    struct TCandidate {
        int32_t DefNo;
        TNEVBTreeRecordIndex* Index;
        TEntrySetFingerprint Tree, Records;
    };
    std::vector<TCandidate> candidates;  // the indexes whose trees are whole
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        const TNEVIndexDef& def = defs.GetIndexDef(i);
        TNEVBTreeRecordIndex* opened = nullptr;
        try {
            auto& index = static_cast<TNEVBTreeRecordIndex&>(FIndexManager->OpenIndex(def.ObjectID()));
            opened = &index;
            index.CheckIntegrity(FSessionID);
            TCandidate candidate{i, &index, {}, {}};
            const size_t keySize = size_t(index.KeyRef().ShortKeySize());
            index.ForEachLeafEntry(FSessionID, [&](const uint8_t* key, const TNEVPageItemID& recordID) {
                candidate.Tree.Add(IDKey(recordID), key, keySize);
                return true;
            });
            candidates.push_back(std::move(candidate));
        } catch (const ENEVException& e) {
            findings.push_back(IndexFinding(def, opened, e));
        }
    }
    if (candidates.empty()) return;
    bool recordsRead = true;
    try {
        std::vector<TNEVMemPtr> keys;
        for (TCandidate& c : candidates) keys.push_back(c.Index->KeyRef().AllocShortKeyBuffer());
        std::vector<uint8_t> record;
        TNEVPageItemID id{};
        for (bool more = LTable.First(record, id); more; more = LTable.Next(record, id)) {
            for (size_t k = 0; k < candidates.size(); ++k) {
                TNEVRecordKeyRef& keyRef = candidates[k].Index->KeyRef();
                keyRef.MakeShortKeyFromRecordBuffer(record.data(), keys[k].get());
                candidates[k].Records.Add(IDKey(id), keys[k].get(), size_t(keyRef.ShortKeySize()));
            }
        }
    } catch (const ENEVException&) {
        recordsRead = false;  // the entry-by-entry check reports it
    }
    std::vector<int32_t> suspect;
    for (const TCandidate& c : candidates)
        if (!recordsRead || !(c.Tree == c.Records) || int64_t(c.Tree.Count()) != LTable.RecordCount())
            suspect.push_back(c.DefNo);
    if (!suspect.empty()) CheckIndexEntries(findings, suspect);
}

// Entry by entry: each index of `defNos` is walked once along its leaves
// into memory and each record read once in physical order, so the check
// costs a sort, not a tree search per record.
void TNEVStoredTableIndexes::CheckIndexEntries(std::vector<std::string>& findings, const std::vector<int32_t>& defNos) {
    const TNEVIndexDefs& defs = FIndexManager->IndexDefs();
    std::vector<TIndexEntries> sound;  // the indexes whose trees are whole
    for (const int32_t i : defNos) {
        const TNEVIndexDef& def = defs.GetIndexDef(i);
        const std::string where = Prefix() + "index '" + def.Name() + "': ";
        TNEVBTreeRecordIndex* opened = nullptr;
        try {
            auto& index = static_cast<TNEVBTreeRecordIndex&>(FIndexManager->OpenIndex(def.ObjectID()));
            opened = &index;
            index.CheckIntegrity(FSessionID);
            TIndexEntries entries;
            entries.Index = &index;
            const size_t keySize = size_t(index.KeyRef().ShortKeySize());
            index.ForEachLeafEntry(FSessionID, [&](const uint8_t* key, const TNEVPageItemID& recordID) {
                entries.Entries.push_back({IDKey(recordID), entries.Keys.size()});
                entries.Keys.insert(entries.Keys.end(), key, key + keySize);
                return true;
            });
            if (int64_t(entries.Entries.size()) != LTable.RecordCount())
                findings.push_back(where + std::to_string(entries.Entries.size()) + " entries for " +
                                   std::to_string(LTable.RecordCount()) + " records");
            std::sort(entries.Entries.begin(), entries.Entries.end());
            entries.Matched.assign(entries.Entries.size(), false);
            entries.Findings = std::make_unique<TFindingCounter>(findings, where);
            sound.push_back(std::move(entries));
        } catch (const ENEVException& e) {
            findings.push_back(IndexFinding(def, opened, e));
        }
    }
    if (sound.empty()) return;
    std::vector<uint8_t> record;
    TNEVPageItemID id{};
    try {
        for (bool more = LTable.First(record, id); more; more = LTable.Next(record, id)) {
            const uint64_t key = IDKey(id);
            for (TIndexEntries& e : sound) {
                auto it = std::lower_bound(e.Entries.begin(), e.Entries.end(), std::make_pair(key, size_t(0)));
                if (it == e.Entries.end() || it->first != key) {
                    e.Findings->Add(RecordText(id) + " has no entry");
                    continue;
                }
                size_t count = 0;
                for (auto run = it; run != e.Entries.end() && run->first == key; ++run, ++count)
                    e.Matched[size_t(run - e.Entries.begin())] = true;
                if (count > 1) e.Findings->Add(RecordText(id) + " has " + std::to_string(count) + " entries");
                try {
                    if (!e.Index->KeyMatchesRecord(FSessionID, &e.Keys[it->second], record.data()))
                        e.Findings->Add(RecordText(id) + ": its entry's key differs from the record's values");
                } catch (const ENEVException& ex) {
                    e.Findings->Add(RecordText(id) + ": " + ex.what());
                }
            }
        }
    } catch (const ENEVException& e) {
        findings.push_back(Prefix() + "records: " + e.what());
        return;
    }
    for (TIndexEntries& e : sound)
        for (size_t i = 0; i < e.Entries.size(); ++i)
            if (!e.Matched[i]) e.Findings->Add("an entry names " + RecordText(IDOfKey(e.Entries[i].first)) + ", which does not exist");
}

void TNEVStoredTableIndexes::CheckBlobs(std::vector<std::string>& findings) {
    if (!LTable.HasBlobFields()) return;
    bool indexWhole = false;
    try {
        if (FBlobManager->BlobPageIndex().RootPageNo() == -1) {
            findings.push_back(Prefix() + "BLOB page index: no root page");
            return;
        }
        FBlobManager->BlobPageIndex().CheckIntegrity(FSessionID);
        indexWhole = true;
    } catch (const ENEVException& e) {
        findings.push_back(Prefix() + "BLOB page index: " + e.what());
    }
    std::vector<int32_t> smallPages;  // the small-BLOB page of each small value read
    bool allRead = true;
    const TNEVFieldDefs& fields = FieldDefs();
    std::map<int32_t, std::unique_ptr<TFindingCounter>> counters;
    for (int32_t f = 0; f < fields.GetCount(); ++f)
        if (fields.GetFieldDef(f).IsBlob())
            counters[f] = std::make_unique<TFindingCounter>(
                findings, Prefix() + "field '" + fields.GetFieldDef(f).Name() + "': ");
    std::vector<uint8_t> record;
    TNEVPageItemID id{};
    try {
        for (bool more = LTable.First(record, id); more; more = LTable.Next(record, id)) {
            for (auto& [fieldNo, counter] : counters) {
                if (NEVIsFieldNull(record.data(), fieldNo)) continue;
                const int32_t offset = fields.GetFieldDef(fieldNo).MemoryOffset();
                if (!NEVBlobReferenceNamesValue(NEVReadBlobReference(record.data() + offset))) {
                    // A value of length 0 is stored as null.
                    counter->Add(RecordText(id) + " is not null but names no stored value");
                    continue;
                }
                try {
                    const int32_t smallPage = ReadThrough(record.data(), fieldNo);
                    if (smallPage != -1) smallPages.push_back(smallPage);
                } catch (const ENEVException& e) {
                    counter->Add(RecordText(id) + ": " + e.what());
                    allRead = false;
                }
            }
        }
    } catch (const ENEVException& e) {
        findings.push_back(Prefix() + "records: " + e.what());
        allRead = false;
    }
    // Values of a table lie mostly on few pages, in page order; one sort
    // makes the list each page once.
    std::sort(smallPages.begin(), smallPages.end());
    smallPages.erase(std::unique(smallPages.begin(), smallPages.end()), smallPages.end());
    // A page listed for a value that could not be read is not told unused.
    if (indexWhole) CheckBlobPageIndexAgainst(findings, smallPages, allRead);
}

// Both lists in page order, walked side by side: the index's entries (one
// walk along its leaves) and the pages the values lie on. A page the index
// does not list is never offered for a new value, and deleting its last
// value fails (20111); a byte count other than the entries take offers room
// the page does not have (20290) or hides room it has, and reaching 0 too
// early drops the page from the index; a page listed that holds none of
// the table's values may be another structure's.
void TNEVStoredTableIndexes::CheckBlobPageIndexAgainst(std::vector<std::string>& findings,
                                                      const std::vector<int32_t>& smallPages, bool allRead) {
    std::vector<std::pair<int32_t, uint16_t>> listed;
    try {
        FBlobManager->BlobPageIndex().ForEachEntry(FSessionID, [&](int32_t pageNo, uint16_t value) {
            listed.emplace_back(pageNo, value);
            return true;
        });
    } catch (const ENEVException& e) {
        findings.push_back(Prefix() + "BLOB page index: " + e.what());
        return;
    }
    TFindingCounter missing(findings, Prefix() + "BLOB page index: ");
    TFindingCounter miscounted(findings, Prefix() + "BLOB page index: ");
    TFindingCounter unused(findings, Prefix() + "BLOB page index: ");
    auto entry = listed.begin();
    for (const int32_t pageNo : smallPages) {
        for (; entry != listed.end() && entry->first < pageNo; ++entry)
            if (allRead)
                unused.Add("it lists page " + std::to_string(entry->first) + ", which holds no BLOB of the table");
        if (entry == listed.end() || entry->first != pageNo) {
            missing.Add("small-BLOB page " + std::to_string(pageNo) +
                        " holds BLOBs of the table but is missing from the index");
            continue;
        }
        int32_t taken = -1;
        try {
            TNEVPageGuard page = LPageManager.GetPageGuarded(FSessionID, pageNo, true, ptTableBlob);
            taken = TNEVSmallBlobPage(page.get()).EndOfEntries() - TNEVSmallBlobPage::kEntriesOffset;
        } catch (const ENEVException& e) {
            miscounted.Add("small-BLOB page " + std::to_string(pageNo) + ": " + e.what());
        }
        if (taken != -1 && taken != entry->second)
            miscounted.Add("small-BLOB page " + std::to_string(pageNo) + " is listed with " +
                           std::to_string(entry->second) + " bytes, but its entries take " + std::to_string(taken));
        ++entry;
    }
    for (; entry != listed.end(); ++entry)
        if (allRead) unused.Add("it lists page " + std::to_string(entry->first) + ", which holds no BLOB of the table");
}

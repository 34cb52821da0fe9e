// The table metadata stream loader on arbitrary bytes. A stream that loads
// must save and load again to the same bytes. Every input must end in a
// load or an ENEVException.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemoryStream.h"
#include "engine/tables/TableMetadata.h"

namespace {
std::vector<uint8_t> Bytes(TNEVMemoryStream& s) {
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.GetSize());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TNEVMemoryStream in;
    in.Write(data, static_cast<int64_t>(size));
    in.Seek(0, TNEVSeekOrigin::soBeginning);
    TNEVTableMetadata metadata;
    try {
        metadata.LoadFromStream(in);
    } catch (const ENEVException&) {
        return 0;
    }
    TNEVMemoryStream saved;
    metadata.SaveToStream(saved);
    saved.Seek(0, TNEVSeekOrigin::soBeginning);
    TNEVTableMetadata again;
    again.LoadFromStream(saved);  // what was saved must load
    TNEVMemoryStream savedAgain;
    again.SaveToStream(savedAgain);
    if (Bytes(saved) != Bytes(savedAgain)) __builtin_trap();  // saving is a function of what loaded
    return 0;
}

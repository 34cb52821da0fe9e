#pragma once
// The file a job builds its result in: "D.partial" beside the file D it
// will replace, created, held and claimed by that job alone
// (platform/HeldFile.h), and the names of the companions SQLite keeps
// beside a database ("-journal", "-wal", "-shm"), which must be free too.
//
// Before a job writes anything it looks at those names
// (LookAtPartialName). A running job's claim there refuses the job at
// once, naming the running one; something no job of this user left (a
// link, a folder, another user's file) refuses it too, since replacing it
// could write through it. A leftover of an earlier job that ended (failed,
// stopped, killed) is named and replaced once agreed to (ConfirmLeftover:
// the replace question on a terminal or in the window; where no question
// can be asked, a notice, since a partial file is the program's own
// business). CreatePartialFile then removes the leftover and creates the
// file in one claim-guarded step.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "job/JobUi.h"
#include "platform/HeldFile.h"

namespace baselift {

// "D.partial" for the file D a result replaces.
std::string PartialNameOf(const std::string& replaced);

// The permission bits of a result that replaces `replaced`: those of the
// file there (0666 when none; the umask narrows them in any case), and no
// more than those of `clearCopyOf`, the encrypted source the result holds
// in clear (empty when none), so that nobody whom the source keeps out can
// read a byte of the copy at any moment.
unsigned ResultPermissionBits(const std::string& replaced, const std::string& clearCopyOf);

// What an earlier job left at a partial name and its companions' names.
struct PartialLeftover {
    std::string shown;  // the name the user is told of: the partial's, else a companion's
    std::vector<std::pair<std::string, platform::FileIdentity>> files;
    bool Empty() const { return files.empty(); }
};

// Looks at the partial name of a job whose result goes to `destination`,
// and at its companions' names. Raises ConversionError (kind Locked) naming
// the running job when one holds any of them, and naming what is in the
// way when something no job of this user left is there; returns the
// leftover found (empty when none).
PartialLeftover LookAtPartialName(const std::string& partial, const std::string& destination);

// Asks once whether `leftover` may be replaced; false when the user keeps it.
bool ConfirmLeftover(const PartialLeftover& leftover, JobUi& ui);

// Removes the `agreed` leftover and creates, holds and claims the partial
// file with the bits `mode`. Refuses (as LookAtPartialName does) when a job
// that starts at the same moment gets the name first, or when anything but
// the agreed leftover turns up at one of the names meanwhile.
std::unique_ptr<platform::HeldFile> CreatePartialFile(const std::string& partial, const std::string& destination,
                                                      unsigned mode, const PartialLeftover& agreed);

}  // namespace baselift

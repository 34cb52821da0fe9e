#pragma once
// new-mobile and new-desktop: an empty database put in place the way a
// conversion puts its result in place, through a partial file of its own
// (job/PartialFile.h).

#include <memory>
#include <string>

#include "job/JobUi.h"
#include "job/PartialFile.h"

namespace baselift::cli {

class NewDatabaseFile {
public:
    // Looks at the partial name beside the file `path` names (a link's
    // target, so the link stays): a running job's claim there, or something
    // no job left, refuses the command before anything is asked.
    explicit NewDatabaseFile(const std::string& path);

    // Whether a partial file an earlier job left may be replaced (asked
    // once, as the replace question); false when the user keeps it.
    bool ConfirmLeftover(JobUi& ui) const { return baselift::ConfirmLeftover(leftover_, ui); }
    const std::string& LeftoverName() const { return leftover_.shown; }

    // Writes an empty database with `write` into the partial file (created
    // for this command alone with the old file's permission bits), makes it
    // durable and renames it over the file. Until the rename the old file
    // is untouched: a failure (a full disk, say) removes the partial file
    // and raises an error naming `path`, the reason, and that the old file
    // is kept.
    void Write(void (*write)(const std::string&));

private:
    std::string path_;
    std::string target_;
    std::string partial_;
    PartialLeftover leftover_;
};

}  // namespace baselift::cli

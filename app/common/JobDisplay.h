#pragma once
// How the window shows a job's progress and its end, as pure functions of
// what the job reported.

#include <cstdint>
#include <string>

#include "app/common/FormMainView.h"
#include "job/JobTally.h"

namespace baselift {

// "Baselift - копируем базу партий" -> "копируем базу партий"; the title
// alone (the job is over) -> "".
std::string PhaseOf(const std::string& caption);

// The bar for `position` of `max` records of `phase` (empty: no job runs).
// Its text is the phase, "n из N" and the percentage; a phase without
// records shows a full bar (never a busy one). A bar holds an int: counts
// past its range are scaled down by a power of two.
ProgressShown PresentProgress(const std::string& phase, int64_t position, int64_t max);

// What the information box says: the job's text, and after its completion
// text a line with the counts ("Скопировано: партий 25, ... мест 1.") and
// the job's remark on the result when it made one (a mobile copy of an
// encrypted file is in clear).
std::string InformationText(const std::string& text, const JobCounts& counts, const std::string& notice = {});

}  // namespace baselift

// What the window shows of a job: the bar, its text and the completion box.
#include <gtest/gtest.h>

#include <climits>

#include "app/common/JobDisplay.h"

using namespace baselift;

// Checks the wording and figures the window shows for a job, through functions that take plain
// values and need no window. PresentProgress turns a phase, a position and a total into a bar
// range, a bar value and a text. PhaseOf takes the phase back out of a window caption, and
// InformationText adds the copied counts and a remark to the completion message. The cases cover
// rest, an empty table, a position past the end and totals too large for an int.
TEST(JobDisplayTest, TheBarShowsThePhaseTheCountAndThePercentage) {
    struct Case {
        const char* name;
        std::string phase;
        int64_t position, max;
        int maximum, value;
        std::string text;
    } cases[] = {
        {"at rest", "", 0, 0, 1, 0, ""},
        {"a third", "копируем базу партий", 1, 3, 3, 1, "копируем базу партий: 1 из 3 (33 %)"},
        {"no records: full, not busy", "копируем список мест", 0, 0, 1, 1, "копируем список мест: 0 из 0 (100 %)"},
        {"past the end is shown as the end", "копируем список игроков", 7, 5, 5, 5,
         "копируем список игроков: 5 из 5 (100 %)"},
        // An int holds the range only scaled down (by a power of two); the
        // text keeps the real counts.
        {"past an int", "копируем базу партий", int64_t(INT_MAX) * 2, int64_t(INT_MAX) * 4, INT_MAX, INT_MAX / 2,
         "копируем базу партий: 4294967294 из 8589934588 (50 %)"},
    };
    // In the last case the total is four times INT_MAX, so both figures are divided by 4: the
    // total becomes 2147483647 and the position 1073741823.5, cut to 1073741823, which is INT_MAX
    // / 2.
    for (const Case& c : cases) {
        const ProgressShown bar = PresentProgress(c.phase, c.position, c.max);
        EXPECT_EQ(bar.maximum, c.maximum) << c.name;
        EXPECT_EQ(bar.value, c.value) << c.name;
        EXPECT_EQ(bar.text, c.text) << c.name;
    }
}

TEST(JobDisplayTest, ThePhaseIsTheCaptionLessTheTitle) {
    EXPECT_EQ(PhaseOf("Baselift - копируем список турниров"), "копируем список турниров");
    EXPECT_EQ(PhaseOf("Baselift"), "");
}

TEST(JobDisplayTest, OnlyTheCompletionTextGainsTheCountsAndTheRemark) {
    const JobCounts counts{.games = 25, .players = 2, .events = 1, .sites = 0, .skippedPlayers = 1};
    EXPECT_EQ(InformationText("Конвертация закончена.\nПроверено: все записи совпадают.", counts),
              "Конвертация закончена.\nПроверено: все записи совпадают.\n"
              "Скопировано: партий 25, игроков 2 (пропущено 1), турниров 1, мест 0.");
    EXPECT_EQ(InformationText("Конвертация закончена.", counts, "\"b.bbpn\" не зашифрован."),
              "Конвертация закончена.\nСкопировано: партий 25, игроков 2 (пропущено 1), турниров 1, мест 0.\n"
              "\"b.bbpn\" не зашифрован.");
    // Any other message comes back unchanged, even with counts and a remark given.
    EXPECT_EQ(InformationText("Другое сообщение", counts, "не для этого окна"), "Другое сообщение");
}

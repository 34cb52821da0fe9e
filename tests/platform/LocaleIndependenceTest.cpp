// Index order and name lookups must not depend on the process locale: the
// order of a text index is part of the file, and a file is written on one
// machine and read on another. The probe runs in a fresh copy of this test
// program under each locale (ICU reads LANG/LC_ALL once, at first use, so
// one process cannot stand for several locales) and after setlocale(LC_ALL,
// ""), as the window's toolkit does; every locale must print the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "platform/AnsiCodePage.h"
#include "platform/Collation.h"
#include "platform/NameFolding.h"

namespace {

constexpr const char* kProbeVariable = "BASELIFT_LOCALE_PROBE";
constexpr const char* kProbeMarker = "PROBE ";

// Texts whose order differs between locales (ICU's Russian tailoring puts
// Cyrillic before Latin; Turkish tailors i and ı).
const std::vector<std::u16string>& Samples() {
    static const std::vector<std::u16string> samples = {
        u"Ёж", u"ёж",    u"еж",    u"Zebra", u"zebra", u"Альфа",  u"i",     u"I",
        u"ı",  u"İ",     u"co-op", u"coop",  u"co op", u"o'neil", u"oneil", u"10",
        u"9",  u"Ивлев", u"ивлев", u"Ch",    u"ch",    u"č",
    };
    return samples;
}

std::string Order(bool caseInsensitive) {
    std::vector<size_t> order(Samples().size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return platform::CompareWideStrings(Samples()[a], Samples()[b], caseInsensitive) ==
               platform::CollationResult::Less;
    });
    std::string text;
    for (size_t i : order) text += std::to_string(i) + ",";
    return text;
}

std::string Fingerprint() {
    std::string text = "cs:" + Order(false) + " ci:" + Order(true) + " names:";
    text += platform::SameAnsiName("id", "ID") ? "1" : "0";
    text += platform::SameUtf8Name("INDEXNAME", "indexname") ? "1" : "0";
    text +=
        platform::SameAnsiName(platform::Utf16ToAnsi(u"ИГРОК"), platform::Utf16ToAnsi(u"игрок")) ? "1" : "0";
    text += platform::SameUtf8Name("İ", "i") ? "1" : "0";
    text += " upper:" + platform::AsciiUpper("string blob");
    return text;
}

std::string ProbeUnder(const std::string& locale) {
    std::array<char, 4096> self{};
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return "no /proc/self/exe";
    testing_support::ChildSetup setup;
    setup.environment = {"LANG=" + locale, "LC_ALL=" + locale, std::string(kProbeVariable) + "=1"};
    const testing_support::ChildRun run = testing_support::RunChild(
        std::string(self.data(), size_t(n)),
        {"--gtest_filter=LocaleProbe.DISABLED_Prints", "--gtest_also_run_disabled_tests"}, setup);
    const std::string out = run.out + run.err;
    const size_t at = out.find(kProbeMarker);
    if (at == std::string::npos) return "no probe line in: " + out;
    return out.substr(at + std::char_traits<char>::length(kProbeMarker),
                      out.find('\n', at) - at - std::char_traits<char>::length(kProbeMarker));
}

// Not a test of its own (disabled, so a plain run skips it): the body the
// child runs.
TEST(LocaleProbe, DISABLED_Prints) {
    if (std::getenv(kProbeVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of LocaleIndependence";
    const char* set = std::setlocale(LC_ALL, "");
    std::printf("%s%s\n", kProbeMarker, set == nullptr ? "locale not installed" : Fingerprint().c_str());
}

TEST(LocaleIndependence, CollationAndNamesAgreeUnderRussianTurkishAndC) {
    const std::string c = ProbeUnder("C");
    EXPECT_EQ(c, Fingerprint());
    EXPECT_NE(c.find("names:1110 upper:STRING BLOB"), std::string::npos) << c;
    for (const char* locale : {"ru_RU.UTF-8", "tr_TR.UTF-8", "C.UTF-8"})
        EXPECT_EQ(ProbeUnder(locale), c) << locale;
}

}  // namespace

// A small Windows program that answers text comparisons with the platform's
// own CompareStringW and CompareStringA, and gives the platform's sort keys.
// Run under wine, it is what the collation of platform/Collation.cpp is
// measured against: tools/collation/generate-table reads the sort keys of
// single characters from it, and the collation tests compare its answers
// with the project's on tables of pairs and random texts.
//
// One request a line on stdin, one answer a line on stdout, so that one
// start of the program serves any number of comparisons:
//
//   w F A B   CompareStringW of the UTF-16 texts A and B   -> -1, 0 or 1
//   a F A B   CompareStringA of the single-byte texts A, B -> -1, 0 or 1
//   k F A     LCMapStringW(LCMAP_SORTKEY) of the UTF-16 text A -> the key in hex
//   m F N     followed by N lines of one UTF-16 text each: every pair
//             compared, N answer lines of N characters, the j-th of line i
//             '<', '=' or '>' for text i against text j (one request asks
//             millions of comparisons without a line each)
//   p         the process's ANSI code page                   -> its number
//
// F is 0 (case-sensitive) or 1 (NORM_IGNORECASE); SORT_STRINGSORT is always
// set. A UTF-16 text is four hex digits a code unit, a single-byte text two
// a byte, and "-" is the empty text. The locale is the program's first
// argument (hexadecimal LCID; 419, Russian, when none is given). An answer
// the platform refused is "error N" with GetLastError's number.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring DecodeWide(const char* hex) {
    std::wstring text;
    if (std::strcmp(hex, "-") == 0) return text;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0 && hex[i + 2] != 0 && hex[i + 3] != 0; i += 4) {
        const char unit[5] = {hex[i], hex[i + 1], hex[i + 2], hex[i + 3], 0};
        text.push_back(static_cast<wchar_t>(std::strtoul(unit, nullptr, 16)));
    }
    return text;
}

std::string DecodeBytes(const char* hex) {
    std::string text;
    if (std::strcmp(hex, "-") == 0) return text;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        const char byte[3] = {hex[i], hex[i + 1], 0};
        text.push_back(static_cast<char>(std::strtoul(byte, nullptr, 16)));
    }
    return text;
}

void PrintComparison(int result) {
    if (result == 0) {
        std::printf("error %lu\n", GetLastError());
    } else {
        std::printf("%d\n", result - CSTR_EQUAL);
    }
}

void CompareEveryPair(LCID locale, DWORD flags, unsigned long count) {
    std::vector<std::wstring> texts;
    static char text[1 << 16];
    for (unsigned long i = 0; i < count && std::fgets(text, sizeof text, stdin) != nullptr; ++i) {
        text[std::strcspn(text, "\r\n")] = 0;
        texts.push_back(DecodeWide(text));
    }
    std::string row(texts.size(), '?');
    for (const std::wstring& a : texts) {
        for (size_t j = 0; j < texts.size(); ++j) {
            const std::wstring& b = texts[j];
            const int r = CompareStringW(locale, flags, a.data(), static_cast<int>(a.size()), b.data(),
                                         static_cast<int>(b.size()));
            row[j] = r == CSTR_LESS_THAN ? '<' : r == CSTR_EQUAL ? '=' : r == CSTR_GREATER_THAN ? '>' : '!';
        }
        std::printf("%s\n", row.c_str());
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const LCID locale = argc > 1 ? static_cast<LCID>(std::wcstoul(argv[1], nullptr, 16)) : 0x419;
    // Requests are short; the longest texts the tests send are a few hundred characters.
    static char line[1 << 16];
    static char first[1 << 15];
    static char second[1 << 15];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        char command = 0;
        unsigned ignoreCase = 0;
        first[0] = second[0] = 0;
        const int fields = std::sscanf(line, " %c %u %32767s %32767s", &command, &ignoreCase, first, second);
        const DWORD flags = SORT_STRINGSORT | (ignoreCase != 0 ? NORM_IGNORECASE : 0);
        if (command == 'w' && fields == 4) {
            const std::wstring a = DecodeWide(first), b = DecodeWide(second);
            PrintComparison(CompareStringW(locale, flags, a.data(), static_cast<int>(a.size()), b.data(),
                                           static_cast<int>(b.size())));
        } else if (command == 'a' && fields == 4) {
            const std::string a = DecodeBytes(first), b = DecodeBytes(second);
            PrintComparison(CompareStringA(locale, flags, a.data(), static_cast<int>(a.size()), b.data(),
                                           static_cast<int>(b.size())));
        } else if (command == 'k' && fields == 3) {
            const std::wstring a = DecodeWide(first);
            BYTE key[8192];
            const int size = LCMapStringW(locale, LCMAP_SORTKEY | flags, a.data(), static_cast<int>(a.size()),
                                          reinterpret_cast<LPWSTR>(key), sizeof key);
            if (size == 0) {
                std::printf("error %lu\n", GetLastError());
            } else {
                for (int i = 0; i < size; ++i) std::printf("%02X", key[i]);
                std::printf("\n");
            }
        } else if (command == 'm' && fields == 3) {
            CompareEveryPair(locale, flags, std::strtoul(first, nullptr, 10));
        } else if (command == 'p') {
            std::printf("%u\n", GetACP());
        } else {
            std::printf("error bad-request\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

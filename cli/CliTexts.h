#pragma once
// The texts the commands themselves word about the files they were given
// (UTF-8). Like the job's texts they are Russian; the command line's usage
// (help, option errors, --version) is English, and the engine's own texts are
// shown as it gives them.

#include <string>

namespace baselift::cli::messages {

inline std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

inline std::string UnknownEdition(const std::string& path) {
    return Quoted(path) + " — не база ни настольной, ни мобильной версии";
}

inline std::string NotADesktopFile(const std::string& path) {
    return Quoted(path) + " — не файл настольной версии";
}

inline std::string DestinationIsSource(const std::string& path) {
    return Quoted(path) + " — сам исходный файл; выберите другой файл назначения";
}

inline std::string ReplaceNotConfirmed(const std::string& path) {
    return "файл " + Quoted(path) +
           " существует, замена не подтверждена (--yes заменяет); ничего не записано";
}

inline std::string RepairLostData(const std::string& path, const std::string& losses) {
    return "при восстановлении " + Quoted(path) + " потеряны данные: " + losses;
}

// Both files given to verify are of one edition.
inline std::string BothOfOneEdition(const std::string& a, const std::string& b, bool desktop) {
    return "verify сравнивает файл настольной версии с файлом мобильной; " + Quoted(a) + " и " + Quoted(b) +
           " — оба файлы " + (desktop ? "настольной" : "мобильной") + " версии";
}

}  // namespace baselift::cli::messages

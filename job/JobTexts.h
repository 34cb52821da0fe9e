#pragma once
// Every text the conversion job shows, in one place (UTF-8).

namespace baselift::texts {

inline constexpr const char* kAppTitle = "Baselift";

inline constexpr const char* kReplaceCaption = "Запрос на замену данных в файле";
// The replace question is "Файл "<path>" существует. " LF CR "Хотите ...".
inline constexpr const char* kReplaceBefore = "Файл \"";
inline constexpr const char* kReplaceAfter = "\" существует. ";
inline constexpr const char* kReplaceBreak = "\n\r";
inline constexpr const char* kReplaceQuestion = "Хотите очистить его и поместить туда данные?";

inline constexpr const char* kDoneCaption = "Сообщение";
inline constexpr const char* kDoneText = "Конвертация закончена.";

inline constexpr const char* kCaptionGames = "Baselift - копируем базу партий";
inline constexpr const char* kCaptionPlayers = "Baselift - копируем список игроков";
inline constexpr const char* kCaptionEvents = "Baselift - копируем список турниров";
inline constexpr const char* kCaptionSites = "Baselift - копируем список мест";

}  // namespace baselift::texts

#pragma once
// The operating system's text for an error number, in the user's language.
//
// The programs keep the C locale for everything they compute (case folding,
// number formats), so plain strerror() speaks English. Messages about the
// user's files are Russian, and the system's reason inside them should be in
// the language the user's environment asks for: this text is taken from the
// message catalogue of the locale named by LC_ALL, LC_MESSAGES or LANG, and is
// always UTF-8 whatever that locale's own character set. With the C locale,
// or a locale that is not installed, it is the C library's English text.

#include <string>

namespace platform {

std::string SystemErrorText(int osError);

}  // namespace platform

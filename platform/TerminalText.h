#pragma once
// Text from a file, made safe to print on a terminal.
//
// Names and values read from a database (and file names given by the user)
// may hold any bytes. Printed as they are, an ESC sequence moves the cursor,
// recolours or clears the screen, and a line break forges a line of output.
// TerminalSafe keeps every valid UTF-8 character that prints (Cyrillic
// included) and writes instead:
//   \n \r \t               for line feed, carriage return and tab
//   \xNN                   for every other C0 control, DEL, and each byte
//                          that is not part of a valid UTF-8 sequence
//   \u0080 … \u009F        for the C1 controls (CSI and friends)
// Backslashes are left alone: the escapes are for reading, not for parsing.

#include <string>
#include <string_view>

namespace platform {

std::string TerminalSafe(std::string_view text);

// A text from a file (or a file name) put into a message, its line breaks
// written as \n and \r so that it stays on the message's line wherever the
// message is shown (a table name with a line feed would forge a line of a
// list). Every other byte is left for TerminalSafe.
std::string OneLine(std::string_view text);

// Each line of `text` made safe on its own, the line breaks between them
// kept (for multi-line reports such as a repair log).
std::string TerminalSafeLines(std::string_view text);

}  // namespace platform

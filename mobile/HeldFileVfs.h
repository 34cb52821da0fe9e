#pragma once
// The SQLite VFS every connection of the mobile layer opens its file with:
// the system's own VFS, except for the files this process holds
// (platform/HeldFile.h), which SQLite reaches only through their held
// descriptors.
//
// * A database name that a HeldFile holds becomes its LibraryPath (full
//   pathname), so SQLite never looks the name up in the folder, where
//   another program may have swapped it for a link or a file of its own.
// * Its journal ("<name>-journal") is a companion of the held file:
//   created once, exclusively, in the held file's folder with its
//   permission bits (a link or file already at the journal's name is
//   never written through and never played into the database: SQLite is
//   told no journal is there, and creating one fails), and removed by name
//   only while the name still leads to it.
//   The same holds for "-wal" and "-shm", which a rollback-journal
//   database never creates.
// * Every other name is the system VFS's business, unchanged.
//
// SQLite's unix VFS opens every file with O_NOFOLLOW, which would refuse
// the kernel's link to a held descriptor; its "open" system call is
// therefore replaced (xSetSystemCall, process-wide) by one that leaves
// O_NOFOLLOW out for the LibraryPath of a held file only.

namespace baselift {

// The VFS's name for sqlite3_open_v2; it is registered on the first call.
const char* HeldFileVfs();

}  // namespace baselift

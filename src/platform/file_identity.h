#pragma once

#include <string>

namespace orvelta {

// What is at a path, symbolic links followed.
enum class FileKind {
  missing,  // nothing, or nothing that can be told
  regular,
  folder,
  other,  // a FIFO, a device, a socket
};

FileKind fileKindAt(const std::string& path);

// True when `a` and `b` name one file. Where both exist: the same file (the
// same device and inode; on Windows volume serial number and file index),
// so hard links, symbolic links and other spellings of a folder name the
// file they reach. Where neither exists: the same name in the same folder,
// the place either would be created at. False when that can't be told.
bool namesSameFile(const std::string& a, const std::string& b);

// The path a symbolic link at `path` leads to, link after link; `path`
// itself where it is no link (or the links go round in a circle). A
// relative link is taken from the link's own folder.
std::string followLinks(const std::string& path);

}  // namespace orvelta

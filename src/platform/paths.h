#pragma once

#include <string>

namespace orvelta {

// The one path delimiter of this platform; every path text the program builds
// uses it.
#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr char kPathDelimiter = '/';
#endif

// The start folder a new window or a console run without a folder begins
// with: the user's home folder followed by "fotos" (ends without delimiter).
std::string defaultStartPath();

// True when the folder at `path` lies on a network file system (NFS, SMB,
// sshfs and other FUSE mounts, 9P, AFS, Ceph, ...), where every request waits
// a round trip; false for local ones and when it can't be told.
bool isOnNetworkShare(const std::string& path);

// Raises the number of files the process may hold open to the most it is
// allowed: room for the read-ahead's open pictures on a machine with many
// processors.
void raiseOpenFileLimit();

// How many files the process may hold open at once (a large number when
// there is no limit); the walk keeps its folders open within it.
int openFileLimit();

}  // namespace orvelta

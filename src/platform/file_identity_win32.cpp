/*
 * Answers the same questions through Windows handles: a path is opened just to be queried, and the
 * volume serial number and file index identify what it reached. Every path is converted to wide
 * characters first, and one that can't be converted counts as missing. When neither of two paths
 * can be opened, their last names and their folders are compared instead.
 */
#include "platform/file_identity.h"

#include <windows.h>

#include <string_view>

#include "platform/text_win32.h"

namespace orvelta {
namespace {

// An open handle for asking about the file at `path`, reparse points
// followed; INVALID_HANDLE_VALUE when there is none.
class QueryHandle {
 public:
  explicit QueryHandle(const std::string& path) {
    std::wstring wide;
    if (!toWidePath(path, wide)) return;
    // Backup semantics: folders open too.
    handle_ = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }
  ~QueryHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  // A copy would close the same handle twice.
  QueryHandle(const QueryHandle&) = delete;
  QueryHandle& operator=(const QueryHandle&) = delete;

  HANDLE get() const { return handle_; }
  // `info` is filled in only when this returns true, so callers must check before reading it.
  bool information(BY_HANDLE_FILE_INFORMATION& info) const {
    return handle_ != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle_, &info) != 0;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  // The index is one 64-bit number handed out in two halves; both must match.
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

size_t lastDelimiter(const std::string& path) { return path.find_last_of("\\/"); }

std::string folderOf(const std::string& path) {
  const size_t at = lastDelimiter(path);
  if (at == std::string::npos) return ".";
  // The delimiter is kept because "C:" alone means the current folder on that drive: "C:\a.txt"
  // gives "C:\".
  return path.substr(0, at + 1);  // "C:\" stays a folder
}

std::string nameOf(const std::string& path) {
  const size_t at = lastDelimiter(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Names on an NTFS volume are the same whatever their case.
bool sameName(const std::string& a, const std::string& b) {
  std::wstring wa;
  std::wstring wb;
  // Names that can't be converted are still compared, byte for byte.
  if (!toWide(a, wa) || !toWide(b, wb)) return a == b;
  return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace

FileKind fileKindAt(const std::string& path) {
  const QueryHandle file(path);
  if (file.get() == INVALID_HANDLE_VALUE) return FileKind::missing;
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return FileKind::other;
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.information(info)) return FileKind::other;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::regular;
}

bool namesSameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia;
  BY_HANDLE_FILE_INFORMATION ib;
  const bool hasA = QueryHandle(a).information(ia);
  // Each temporary handle is closed at the end of its statement; the comparison needs only the
  // copied information.
  const bool hasB = QueryHandle(b).information(ib);
  if (hasA || hasB) return hasA && hasB && sameFile(ia, ib);
  if (!sameName(nameOf(a), nameOf(b))) return false;
  return QueryHandle(folderOf(a)).information(ia) && QueryHandle(folderOf(b)).information(ib) && sameFile(ia, ib);
}

std::string followLinks(const std::string& path) {
  std::wstring wide;
  if (!toWidePath(path, wide)) return path;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // Only reparse points go on to be resolved, so an ordinary path keeps its spelling.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  // A link whose target is missing can't be opened: it stays as it is.
  const QueryHandle file(path);
  if (file.get() == INVALID_HANDLE_VALUE) return path;
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    // The call returns the length without the terminating null when the path fits, but the size
    // needed including it when it doesn't. A path of 300 characters first returns 301, the buffer
    // grows to 302, and the second call returns 300, to which the string is cut.
    const DWORD length = GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return path;
    if (length < final.size()) {
      final.resize(length);
      break;
    }
    final.resize(length + 1);
  }
  return toUtf8(final);  // "\\?\C:\...", which toWidePath passes on unchanged
}

}  // namespace orvelta

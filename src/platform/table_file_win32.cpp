#include "platform/table_file.h"

#include <windows.h>

#include "platform/open_tables_win32.h"
#include "platform/table_file_reasons.h"
#include "platform/table_line_buffer.h"
#include "platform/text_win32.h"

namespace orvelta {
namespace {

constexpr DWORD kMaxWrite = 1 << 30;  // WriteFile takes a 32-bit count

// The results are Win32 error codes; these stand for the cases Windows has
// no code of its own for.
constexpr int kNotOpen = ERROR_INVALID_HANDLE;
constexpr int kAlreadyOpen = ERROR_BUSY;
constexpr int kNotAPlainFile = ERROR_INVALID_PARAMETER;  // a link, a folder or a device at the table's path
constexpr int kNothingWritten = ERROR_WRITE_FAULT;

bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

class Win32TableFile final : public TableFile {
 public:
  Win32TableFile() = default;
  ~Win32TableFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      writeBuffer();
      closeTable(handle_);
    }
    releaseHeld();
  }
  Win32TableFile(const Win32TableFile&) = delete;
  Win32TableFile& operator=(const Win32TableFile&) = delete;

  void create(const std::string& path) override;
  void openAppend(const std::string& path) override;
  void writeLine(std::string_view text) override;
  void flush() override;
  void close() override;
  std::string failureReason() const override;
  int takeIoResult() override {
    const int result = result_;
    result_ = 0;
    return result;
  }

 private:
  HANDLE openChecked(const std::string& path, DWORD disposition);
  void fail(DWORD error) { result_ = error != 0 ? static_cast<int>(error) : kNothingWritten; }
  void failOpen(DWORD error) {
    fail(error);
    openError_ = result_;
  }
  void releaseHeld() {
    if (held_ != INVALID_HANDLE_VALUE) closeTable(held_);
    held_ = INVALID_HANDLE_VALUE;
  }
  // Every handle that holds a table is known to the listings until closed.
  static bool closeTable(HANDLE handle) {
    forgetOpenTable(handle);
    return CloseHandle(handle) != 0;
  }
  bool writeBuffer();
  bool writeAll(const char* data, size_t size);

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  // The handle of a created file after close(): it keeps the file from other
  // writers until openAppend() takes it up again or the object goes.
  HANDLE held_ = INVALID_HANDLE_VALUE;
  bool holdOnClose_ = false;
  int result_ = 0;
  int openError_ = 0;  // of the last create() or openAppend(), 0 when it worked
  TableLineBuffer buffer_;
};

// Opens `path` for writing and checks that it is a plain file on a disk;
// INVALID_HANDLE_VALUE with the failure recorded otherwise.
HANDLE Win32TableFile::openChecked(const std::string& path, DWORD disposition) {
  std::wstring wide;
  if (!toWidePath(path, wide)) {
    failOpen(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // Sharing reads only: others may read a table while a run writes it, a
  // second run gets a sharing violation. A link at the table's name is
  // opened as itself (and refused below), so a run can't empty some other
  // file through it. A read-only table can't be opened for writing.
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failOpen(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    failOpen(kNotAPlainFile);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

void Win32TableFile::create(const std::string& path) {
  openError_ = 0;
  if (handle_ != INVALID_HANDLE_VALUE) {
    failOpen(kAlreadyOpen);
    return;
  }
  releaseHeld();
  // OPEN_ALWAYS and then emptied: only once this run holds the file, so a
  // second run can't empty the tables of the first, and a hidden table keeps
  // its attributes (CREATE_ALWAYS would refuse it).
  const HANDLE handle = openChecked(path, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) return;
  // An empty table is left as it is: wine fails to set the end of an empty
  // file on a full disk, where a run must still get to its write error.
  LARGE_INTEGER size{};
  if ((!GetFileSizeEx(handle, &size) || size.QuadPart != 0) && !SetEndOfFile(handle)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    failOpen(error);
    return;
  }
  rememberOpenTable(handle);
  handle_ = handle;
  holdOnClose_ = true;
}

void Win32TableFile::openAppend(const std::string& path) {
  openError_ = 0;
  if (handle_ != INVALID_HANDLE_VALUE) {
    failOpen(kAlreadyOpen);
    return;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (held_ != INVALID_HANDLE_VALUE) {
    // The held handle shares no writing, not even with this object: look at
    // the file without asking for its data, which sharing does not forbid.
    std::wstring wide;
    if (toWidePath(path, wide)) {
      const HANDLE probe = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (probe != INVALID_HANDLE_VALUE) {
        // The file this object created and still holds: carry on with that
        // handle, so no second run gets in between.
        if (sameFile(probe, held_)) {
          handle = held_;
          held_ = INVALID_HANDLE_VALUE;
        }
        CloseHandle(probe);
      }
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    releaseHeld();
    handle = openChecked(path, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return;
    rememberOpenTable(handle);
  }
  // Nobody else writes while the handle is held: the end stays the end.
  const LARGE_INTEGER zero{};
  if (!SetFilePointerEx(handle, zero, nullptr, FILE_END)) {
    const DWORD error = GetLastError();
    closeTable(handle);
    failOpen(error);
    return;
  }
  handle_ = handle;
  holdOnClose_ = false;
}

bool Win32TableFile::writeAll(const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > kMaxWrite ? kMaxWrite : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle_, data, chunk, &written, nullptr)) {
      fail(GetLastError());
      return false;
    }
    if (written == 0) {
      fail(kNothingWritten);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool Win32TableFile::writeBuffer() {
  return buffer_.writeOut([this](const char* data, size_t size) { return writeAll(data, size); });
}

void Win32TableFile::writeLine(std::string_view text) {
  if (handle_ == INVALID_HANDLE_VALUE) {
    fail(kNotOpen);
    return;
  }
  buffer_.add(text, [this](const char* data, size_t size) { return writeAll(data, size); });
}

void Win32TableFile::flush() {
  if (handle_ == INVALID_HANDLE_VALUE) {
    fail(kNotOpen);
    return;
  }
  writeBuffer();
}

void Win32TableFile::close() {
  if (handle_ == INVALID_HANDLE_VALUE) {
    fail(kNotOpen);
    return;
  }
  writeBuffer();
  if (holdOnClose_) {
    held_ = handle_;
  } else if (!closeTable(handle_)) {
    fail(GetLastError());
  }
  handle_ = INVALID_HANDLE_VALUE;
}

std::string Win32TableFile::failureReason() const {
  switch (openError_) {
    case 0:
      return {};
    case kNotAPlainFile:
      return kNotAPlainFileReason;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kTableHeldReason;
    default:
      return systemErrorText(static_cast<unsigned long>(openError_));
  }
}

}  // namespace

std::unique_ptr<TableFile> makeTableFile() { return std::make_unique<Win32TableFile>(); }

}  // namespace orvelta

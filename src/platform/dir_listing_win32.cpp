#include "platform/dir_listing.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/file_time_win32.h"
#include "platform/listing_order.h"
#include "platform/open_tables_win32.h"
#include "platform/text_win32.h"

namespace orvelta {
namespace {

OpenStatus statusOf(DWORD error) {
  const int code = static_cast<int>(error);
  switch (error) {
    case ERROR_ACCESS_DENIED:
    // Another program holds the file without sharing it (a mail store, a
    // database): it can't be read, as if its permissions forbade it.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return {OpenResult::refused, code};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:       // no longer a folder
    case ERROR_INVALID_NAME:
    case ERROR_CANT_ACCESS_FILE:  // swapped for a link since the listing (opened without following links)
    case ERROR_DELETE_PENDING:
      return {OpenResult::gone, code};
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
      return {OpenResult::noHandles, code};
    default:
      return {OpenResult::failed, code};
  }
}

// Links and junctions are name surrogates: they stand for another place.
// Other reparse points (files and folders kept in the cloud, deduplicated
// files) hold their own content and are listed as what they are. No reparse
// point has the tag 0; a listing that gives none (wine's, for a Linux link)
// can't tell, and the entry counts as a link.
bool isLink(DWORD attributes, DWORD reparseTag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag));
}

int64_t joined(DWORD high, DWORD low) {
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

uint64_t ticksOf(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

TFileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, static_cast<uint64_t>(joined(info.nFileIndexHigh, info.nFileIndexLow))};
}

// Owns a handle from CreateFileW.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// Read access for a header probe. Others may go on writing, renaming or
// deleting the file meanwhile, as they may on Linux.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openForReading(const std::wstring& path, bool followLink) {
  return CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

// What an open file is; false, with the status, when it is not a plain file
// on a disk (a folder, a device, a link opened as itself).
bool describeOpenFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info, OpenStatus& status) {
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    status = {OpenResult::gone, 0};
    return false;
  }
  status = {};
  return true;
}

class Win32DirListing final : public DirListing {
 public:
  // `folder` ends with a backslash and carries the long-path prefix;
  // `tables` are the names of the run's open tables in it; `self` its
  // identity, when known.
  Win32DirListing(std::wstring folder, std::vector<std::wstring> tables, TFileId self)
      : folder_(std::move(folder)), tables_(std::move(tables)), self_(self) {}
  Win32DirListing(const Win32DirListing&) = delete;
  Win32DirListing& operator=(const Win32DirListing&) = delete;

  // Reads the folder's entries; the status of the listing.
  OpenStatus readAll();

  size_t count() const override { return slots_.size(); }
  std::string_view nameAt(size_t index) const override {
    const Slot& slot = slots_[index];
    return {names_.data() + slot.nameOffset, slot.nameLength};
  }
  bool lookUp(size_t index, TSearchRec& entry, ReadFile* file) override;
  bool listedAsFolder(size_t index) const override {
    const Slot& slot = slots_[index];
    return (slot.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !isLink(slot.attributes, slot.reparseTag);
  }
  TFileId identity() const override { return self_; }
  std::unique_ptr<DirListing> openFolder(std::string_view name) override {
    OpenStatus status;
    return tryOpenFolder(name, status);
  }
  ReadFile openFile(std::string_view name) override {
    OpenStatus status;
    return tryOpenFile(name, status);
  }
  std::unique_ptr<DirListing> tryOpenFolder(std::string_view name, OpenStatus& status) override;
  ReadFile tryOpenFile(std::string_view name, OpenStatus& status) override;
  // The listing holds no handle once read: nothing to release or reopen.

 private:
  // One entry as the listing gave it: the walk needs nothing more for a file
  // that is not opened, so that a folder costs one request per few hundred
  // entries (many fewer round trips on a network share).
  struct Slot {
    uint32_t nameOffset;   // UTF-8, in names_
    uint16_t nameLength;
    uint32_t wideOffset;   // as Windows spells it, in wideNames_
    uint16_t wideLength;
    DWORD attributes;
    DWORD reparseTag;
    int64_t size;
    uint64_t writeTime;  // FILETIME ticks
    uint64_t creationTime;
  };

  std::wstring pathOf(const Slot& slot) const {
    return folder_ + std::wstring(wideNames_.data() + slot.wideOffset, slot.wideLength);
  }
  // The full path of `name`, spelled as listed (a name Windows holds with a
  // lone surrogate has U+FFFD in its UTF-8 form); false for no single name.
  bool pathOf(std::string_view name, std::wstring& path) const;
  bool lookUpLink(const Slot& slot, TSearchRec& entry, ReadFile* file);
  bool isOpenTable(const Slot& slot) const;

  std::wstring folder_;
  std::vector<std::wstring> tables_;
  TFileId self_;
  // Neither changes after readAll, so lookups on several threads only read.
  std::vector<char> names_;
  std::vector<wchar_t> wideNames_;
  std::vector<Slot> slots_;
};

OpenStatus Win32DirListing::readAll() {
  WIN32_FIND_DATAW data;
  // FindExInfoBasic leaves out the 8.3 short names, which takes Windows a
  // lookup per entry; a large fetch asks for many entries per request.
  const HANDLE find = FindFirstFileExW((folder_ + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A drive's root with nothing in it has not even "." and "..".
    return error == ERROR_FILE_NOT_FOUND ? OpenStatus{} : statusOf(error);
  }
  DWORD error = ERROR_NO_MORE_FILES;
  do {
    const wchar_t* wide = data.cFileName;
    if (wide[0] == L'.' && (wide[1] == L'\0' || (wide[1] == L'.' && wide[2] == L'\0'))) continue;
    const std::wstring_view wideName(wide);
    const std::string name = toUtf8(wideName);
    slots_.push_back({static_cast<uint32_t>(names_.size()), static_cast<uint16_t>(name.size()),
                      static_cast<uint32_t>(wideNames_.size()), static_cast<uint16_t>(wideName.size()),
                      data.dwFileAttributes, data.dwReserved0, joined(data.nFileSizeHigh, data.nFileSizeLow),
                      ticksOf(data.ftLastWriteTime), ticksOf(data.ftCreationTime)});
    names_.insert(names_.end(), name.begin(), name.end());
    wideNames_.insert(wideNames_.end(), wideName.begin(), wideName.end());
  } while (FindNextFileW(find, &data) || (error = GetLastError()) != ERROR_NO_MORE_FILES);
  FindClose(find);
  // A listing that breaks off part way must not pass for the whole folder.
  if (error != ERROR_NO_MORE_FILES) return statusOf(error);
  // Windows delivers NTFS names in its own upper-case order and other file
  // systems in theirs: sorted here, as on every system.
  std::sort(slots_.begin(), slots_.end(), [this](const Slot& a, const Slot& b) {
    return listingNameLess({names_.data() + a.nameOffset, a.nameLength}, {names_.data() + b.nameOffset, b.nameLength});
  });
  return {};
}

bool Win32DirListing::pathOf(std::string_view name, std::wstring& path) const {
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("\\/\0", 3)) != name.npos) {
    return false;
  }
  const auto found = std::lower_bound(slots_.begin(), slots_.end(), name, [this](const Slot& slot, std::string_view n) {
    return listingNameLess({names_.data() + slot.nameOffset, slot.nameLength}, n);
  });
  if (found != slots_.end() && std::string_view(names_.data() + found->nameOffset, found->nameLength) == name) {
    path = pathOf(*found);
    return true;
  }
  std::wstring wide;
  if (!toWide(name, wide)) return false;
  path = folder_ + wide;
  return true;
}

void setFolder(TSearchRec& entry) {
  // A folder has no size of its own in the tables.
  entry.IsFolder = true;
  entry.IsRegular = false;
  entry.Size = 0;
  entry.Time = TFileTime{};
  entry.Id = TFileId{};
  entry.Stamp = TFileStamp{};
}

void setFile(TSearchRec& entry, const BY_HANDLE_FILE_INFORMATION& info) {
  entry.IsFolder = false;
  entry.IsRegular = true;
  entry.Size = joined(info.nFileSizeHigh, info.nFileSizeLow);
  entry.Time = localFileTimeFromTicks(ticksOf(info.ftLastWriteTime));
  entry.Id = idOf(info);
  entry.Stamp = {static_cast<int64_t>(ticksOf(info.ftLastWriteTime)), static_cast<int64_t>(ticksOf(info.ftCreationTime))};
}

bool Win32DirListing::lookUp(size_t index, TSearchRec& entry, ReadFile* file) {
  const Slot& slot = slots_[index];
  entry.Name = nameAt(index);
  if (isLink(slot.attributes, slot.reparseTag)) {
    if ((slot.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;  // links to folders are not walked
    return lookUpLink(slot, entry, file);
  }
  if ((slot.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    setFolder(entry);
    return true;
  }
  // A file the run opens anyway: open it now and take size and time from
  // the open file, as on Linux. A link put in its place since the listing
  // is opened as itself and let go.
  if (file != nullptr) {
    Handle opened(openForReading(pathOf(slot), false));
    BY_HANDLE_FILE_INFORMATION info;
    OpenStatus status;
    if (opened.valid() && describeOpenFile(opened.get(), info, status)) {
      setFile(entry, info);
      *file = ReadFile(reinterpret_cast<intptr_t>(opened.release()));
      return true;
    }
  }
  // One of the run's tables grows after the listing: asked for again, as it
  // is now, with its identity, so that the walk knows it and asks again
  // when it reaches it.
  if (isOpenTable(slot)) {
    const Handle opened(CreateFileW(pathOf(slot).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (opened.valid() && GetFileInformationByHandle(opened.get(), &info)) {
      setFile(entry, info);
      return true;
    }
  }
  // Every other file as listed: no request per file.
  entry.IsFolder = false;
  entry.IsRegular = true;
  entry.Size = slot.size;
  entry.Time = localFileTimeFromTicks(slot.writeTime);
  entry.Id = TFileId{};
  entry.Stamp = {static_cast<int64_t>(slot.writeTime), static_cast<int64_t>(slot.creationTime)};
  return true;
}

bool Win32DirListing::isOpenTable(const Slot& slot) const {
  const std::wstring_view name(wideNames_.data() + slot.wideOffset, slot.wideLength);
  return std::any_of(tables_.begin(), tables_.end(), [&](const std::wstring& table) { return sameName(table, name); });
}

// A link to a file stands for its target, as on Linux: size and time are
// the target's, and a link without one is left out.
bool Win32DirListing::lookUpLink(const Slot& slot, TSearchRec& entry, ReadFile* file) {
  Handle opened(file != nullptr ? openForReading(pathOf(slot), true)
                                : CreateFileW(pathOf(slot).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!opened.valid() || !GetFileInformationByHandle(opened.get(), &info)) return false;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  setFile(entry, info);
  if (file != nullptr && GetFileType(opened.get()) == FILE_TYPE_DISK) {
    *file = ReadFile(reinterpret_cast<intptr_t>(opened.release()));
  }
  return true;
}

std::unique_ptr<DirListing> openListing(std::wstring folder, bool followLink, OpenStatus& status) {
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  // Held while the folder is listed: it shows the folder is no link (for a
  // sub-folder), and without delete sharing nobody can rename the folder or
  // put a link in its place until the listing is read.
  const Handle held(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                nullptr));
  if (!held.valid()) {
    const DWORD error = GetLastError();
    // A folder someone else holds without sharing its renaming is still
    // listed; it just can't be held.
    if (error != ERROR_SHARING_VIOLATION) {
      status = statusOf(error);
      return nullptr;
    }
  }
  std::vector<std::wstring> tables;
  TFileId self;
  if (held.valid()) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(held.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (!followLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
      status = {OpenResult::gone, 0};
      return nullptr;
    }
    tables = openTablesIn(finalPathOf(held.get()));
    // A file system that numbers nothing gives every folder the index 0:
    // all would pass for one another.
    if (info.nFileIndexHigh != 0 || info.nFileIndexLow != 0) self = idOf(info);
  }
  auto listing = std::make_unique<Win32DirListing>(std::move(folder), std::move(tables), self);
  status = listing->readAll();
  if (status.Result != OpenResult::opened) return nullptr;
  return listing;
}

std::unique_ptr<DirListing> Win32DirListing::tryOpenFolder(std::string_view name, OpenStatus& status) {
  std::wstring path;
  if (!pathOf(name, path)) {
    status = {OpenResult::gone, ERROR_FILE_NOT_FOUND};
    return nullptr;
  }
  return openListing(std::move(path), false, status);
}

ReadFile Win32DirListing::tryOpenFile(std::string_view name, OpenStatus& status) {
  std::wstring path;
  if (!pathOf(name, path)) {
    status = {OpenResult::gone, ERROR_FILE_NOT_FOUND};
    return ReadFile();
  }
  // A link is followed only to a plain file: the target is checked on the
  // open handle, before a byte is read.
  Handle opened(openForReading(path, true));
  if (!opened.valid()) {
    status = statusOf(GetLastError());
    return ReadFile();
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!describeOpenFile(opened.get(), info, status)) return ReadFile();
  return ReadFile(reinterpret_cast<intptr_t>(opened.release()));
}

}  // namespace

std::string openErrorText(const OpenStatus& status) { return systemErrorText(static_cast<unsigned long>(status.Error)); }

std::unique_ptr<DirListing> openDirListing(const std::string& path, OpenStatus& status) {
  std::wstring wide;
  if (!toWidePath(path, wide)) {
    status = {OpenResult::gone, ERROR_INVALID_NAME};
    return nullptr;
  }
  // The start folder itself may be a link to a folder: that is the user's choice.
  return openListing(std::move(wide), true, status);
}

std::unique_ptr<DirListing> openDirListing(const std::string& path) {
  OpenStatus status;
  return openDirListing(path, status);
}

TFileId identifyFile(const std::string& path) {
  std::wstring wide;
  if (!toWidePath(path, wide)) return {};
  const Handle opened(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!opened.valid() || !GetFileInformationByHandle(opened.get(), &info)) return {};
  return idOf(info);
}

}  // namespace orvelta

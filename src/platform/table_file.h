#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orvelta {

// A buffered text file for one table, with a pending I/O result in the manner
// the export run checks its file steps: every failing operation records a
// non-zero result (replacing an earlier one), a succeeding one leaves it
// unchanged, and takeIoResult() returns and clears it.
class TableFile {
 public:
  virtual ~TableFile() = default;

  // Creates the file, or empties it if it exists, and opens it for writing.
  // Folders are not created; a symbolic link at `path` is refused. The file
  // is locked against other writers from here until the object goes, or
  // until it is closed after openAppend(): a run that creates, closes and
  // reopens its tables never lets a second run in between.
  virtual void create(const std::string& path) = 0;

  // Opens an existing file for writing at its end, locked as in create().
  virtual void openAppend(const std::string& path) = 0;

  // Writes `text` followed by CR LF. The line may stay buffered: a failure
  // to put it on disk can be reported by a later writeLine(), flush() or
  // close().
  virtual void writeLine(std::string_view text) = 0;

  // Writes out what is buffered; a failure is the pending result, and the
  // buffered lines are dropped.
  virtual void flush() = 0;

  // Writes out what is buffered and closes; closing a file that is not open
  // is a failure.
  virtual void close() = 0;

  virtual int takeIoResult() = 0;

  // The system's words for why the last create() or openAppend() failed,
  // for a person to read ("No such file or directory"; a table another run
  // holds says so); empty when it did not fail or nothing can be told.
  virtual std::string failureReason() const { return {}; }
};

std::unique_ptr<TableFile> makeTableFile();

}  // namespace orvelta

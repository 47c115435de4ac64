#pragma once

#include <memory>
#include <string>

namespace orvelta {

// Creates a new, empty file beside `target`, in the same folder, under a
// name no file had (`target` + ".tmp-" + a number), and puts its path in
// `created`. False, with the system's reason in `error`, when there is none
// to be had (the folder is missing or can't be written).
bool createFileBeside(const std::string& target, std::string& created, std::string& error);

// Puts what was written to the file at `path` on the disk and waits for
// it. False, with the system's reason in `error`, when it can't.
bool syncFile(const std::string& path, std::string& error);

// Puts the file at `from` in the place of `to` in one step: whoever opens
// `to` finds the old file or the new one whole, also after a crash once
// syncFile(from) has returned. A file at `to` is replaced, not a symbolic
// link to it is followed; on POSIX the new file gets its permission bits.
// False, with the system's reason in `error`, when it can't (then `from` is
// still there and `to` as it was).
bool replaceFile(const std::string& from, const std::string& to, std::string& error);

// Keeps what has been written to the file at `path` going to the disk while
// the file grows: start() starts writing the new pages out without waiting
// for them, and once a few megabytes have been added since the last time
// a thread of its own waits for the disk to keep them. A file written for a
// long time then has little left for syncFile() to wait for: the disk's
// cost of keeping the bytes comes while they are written, not all at the
// end. Does nothing where the system has no such calls.
class WriteBack {
 public:
  explicit WriteBack(const std::string& path);
  ~WriteBack();
  WriteBack(const WriteBack&) = delete;
  WriteBack& operator=(const WriteBack&) = delete;
  void start();
  // Waits for the thread's last request to the disk and ends it. False,
  // with the system's reason in `error`, when the disk refused one: the
  // system tells that only once, so syncFile() after it may not.
  bool stop(std::string& error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Removes the file at `path`, if it can.
void removeFile(const std::string& path);

}  // namespace orvelta

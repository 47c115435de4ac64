#include <gtest/gtest.h>

#ifndef _WIN32  // links, FIFOs, descriptor limits and users: Linux only
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/listing_order.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::writeFile;

struct Listed {
  std::string name;
  bool folder;
  bool regular;
  int64_t size;
};

std::vector<Listed> listAll(const std::string& path) {
  std::vector<Listed> out;
  std::unique_ptr<DirListing> listing = openDirListing(path);
  if (!listing) return out;
  TSearchRec entry;
  while (listing->next(entry)) {
    out.push_back({std::string(entry.Name), entry.IsFolder, entry.IsRegular, entry.Size});
  }
  return out;
}

std::vector<std::string> namesOf(const std::vector<Listed>& listed) {
  std::vector<std::string> names;
  for (const Listed& l : listed) names.push_back(l.name);
  return names;
}

TEST(ListingOrder, FoldsAsciiLettersThenComparesBytes) {
  std::vector<std::string> names = {"b", "B", "a.txt", "A", "_x", "Z", "z1", "10", "9", "Ä", "ab", "aB"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return listingNameLess(a, b);
  });
  // "_" (0x5F) sorts after the folded letters; equal folded names by plain bytes.
  const std::vector<std::string> expected = {"10", "9", "A", "a.txt", "aB", "ab", "B", "b", "Z", "z1", "_x", "Ä"};
  EXPECT_EQ(names, expected);
}

TEST(DirListing, DeliversSortedEntriesWithoutDotEntries) {
  TempDir dir;
  writeFile(dir / "b.jpg", "12");
  writeFile(dir / "A.jpg", "1");
  testing::makeFolders(dir / "a");
  const std::vector<Listed> listed = listAll(dir.path());
  EXPECT_EQ(namesOf(listed), (std::vector<std::string>{"a", "A.jpg", "b.jpg"}));
  EXPECT_TRUE(listed[0].folder);
  EXPECT_EQ(listed[2].size, 2);
  EXPECT_TRUE(listed[2].regular);
}

// A file's stamp is the same on every listing until the file changes, and
// the same whether the listing opened the file or not.
TEST(DirListing, StampStaysUntilTheFileChanges) {
  TempDir dir;
  writeFile(dir / "a.jpg", "12");
  auto stampOf = [&](bool open) {
    std::unique_ptr<DirListing> listing = openDirListing(dir.path());
    TSearchRec entry;
    ReadFile file;
    EXPECT_TRUE(listing && listing->count() == 1 && listing->lookUp(0, entry, open ? &file : nullptr));
    return entry.Stamp;
  };
  const TFileStamp first = stampOf(false);
  EXPECT_NE(first.Modified, 0);
  EXPECT_NE(first.Changed, 0);
  EXPECT_EQ(stampOf(true), first);
  EXPECT_EQ(stampOf(false), first);
#ifndef _WIN32
  // Rewritten with the same size and its old modification time put back:
  // the status-change time tells.
  struct stat before {};
  ASSERT_EQ(stat((dir / "a.jpg").c_str(), &before), 0);
  usleep(30000);  // past the coarse clock's tick that file times are taken from
  writeFile(dir / "a.jpg", "34");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a.jpg").c_str(), times, 0), 0);
  const TFileStamp restored = stampOf(true);
  EXPECT_EQ(restored.Modified, first.Modified);
  EXPECT_NE(restored.Changed, first.Changed);
  EXPECT_EQ(stampOf(false), restored);
#endif
}

#ifndef _WIN32  // links and FIFOs: dir_listing_win32_test.cpp has the Windows cases
TEST(DirListing, LinksToFoldersAreLeftOutLinksToFilesListedAsTheirTarget) {
  TempDir dir;
  writeFile(dir / "ziel.txt", "12345");
  testing::makeFolders(dir / "ordner");
  ASSERT_EQ(symlink("ziel.txt", (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(symlink("ordner", (dir / "ordnerlink").c_str()), 0);
  ASSERT_EQ(symlink(".", (dir / "schleife").c_str()), 0);
  ASSERT_EQ(symlink("fehlt", (dir / "tot.txt").c_str()), 0);
  const std::vector<Listed> listed = listAll(dir.path());
  EXPECT_EQ(namesOf(listed), (std::vector<std::string>{"link.txt", "ordner", "ziel.txt"}));
  EXPECT_EQ(listed[0].size, 5);
  EXPECT_TRUE(listed[0].regular);
}
#endif  // _WIN32

#ifndef _WIN32  // links and FIFOs: dir_listing_win32_test.cpp has the Windows cases
TEST(DirListing, FifoIsAFileThatIsNeverOpened) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "rohr.jpg").c_str(), 0644), 0);
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  TSearchRec entry;
  ASSERT_TRUE(listing->next(entry));
  EXPECT_FALSE(entry.IsFolder);
  EXPECT_FALSE(entry.IsRegular);
  // Even when asked, it is not opened for reading (that could block).
  EXPECT_FALSE(listing->openFile("rohr.jpg").isOpen());
}
#endif  // _WIN32

#ifndef _WIN32  // Windows delivers every entry as its folder's listing gave it
TEST(DirListing, EntryThatVanishedAfterListingIsSkipped) {
  TempDir dir;
  writeFile(dir / "a.txt", "");
  writeFile(dir / "b.txt", "");
  writeFile(dir / "c.txt", "");
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  ASSERT_EQ(std::remove((dir / "b.txt").c_str()), 0);
  std::vector<std::string> names;
  TSearchRec entry;
  while (listing->next(entry)) names.emplace_back(entry.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "c.txt"}));
}
#endif  // _WIN32

TEST(DirListing, MissingFolderCannotBeListed) {
  TempDir dir;
  EXPECT_EQ(openDirListing(dir / "fehlt"), nullptr);
  writeFile(dir / "datei", "");
  EXPECT_EQ(openDirListing(dir / "datei"), nullptr);
}

TEST(DirListing, SubFolderOpensRelativeToParent) {
  TempDir dir;
  writeFile(dir / "unter/x.bin", "abc");
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  TSearchRec entry;
  ASSERT_TRUE(listing->next(entry));
  std::unique_ptr<DirListing> sub = listing->openFolder(entry.Name);
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(sub->next(entry));
  EXPECT_EQ(entry.Name, "x.bin");
  ReadFile file = sub->openFile(entry.Name);
  ASSERT_TRUE(file.isOpen());
  char buffer[8];
  EXPECT_EQ(file.read(buffer, sizeof buffer), 3);
  EXPECT_EQ(listing->openFolder("../etc"), nullptr);
}

#ifndef _WIN32  // for the Linux-only cases below
size_t indexOf(const DirListing& listing, std::string_view name) {
  for (size_t i = 0; i < listing.count(); ++i) {
    if (listing.nameAt(i) == name) return i;
  }
  return listing.count();
}

std::string readAll(ReadFile& file) {
  std::string text;
  char block[64];
  for (int64_t got; (got = file.read(block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(got));
  return text;
}
#endif

#ifndef _WIN32  // FIFOs and inotify
// Opening a FIFO, even without blocking, wakes a writer waiting for a
// reader, and opening a device may do anything: a link is followed only to a
// regular file. Whatever opens the FIFO shows up as an open event on it.
TEST(DirListing, LinkIsFollowedOnlyToARegularFileEvenWhenSwappedInAfterTheListing) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "rohr").c_str(), 0644), 0);
  writeFile(dir / "ziel.jpg", "12345");
  writeFile(dir / "x.jpg", "abc");
  writeFile(dir / "y.jpg", "abc");
  ASSERT_EQ(symlink("rohr", (dir / "l.jpg").c_str()), 0);
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  ASSERT_NE(listing, nullptr);
  // Listed as regular files, now links: one to the FIFO, one to a file.
  for (const char* name : {"x.jpg", "y.jpg"}) ASSERT_EQ(unlink((dir / name).c_str()), 0);
  ASSERT_EQ(symlink("rohr", (dir / "x.jpg").c_str()), 0);
  ASSERT_EQ(symlink("ziel.jpg", (dir / "y.jpg").c_str()), 0);
  const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (events < 0) GTEST_SKIP() << "no inotify here";
  ASSERT_GE(inotify_add_watch(events, (dir / "rohr").c_str(), IN_OPEN), 0);

  for (const char* name : {"x.jpg", "l.jpg"}) {
    SCOPED_TRACE(name);
    TSearchRec entry;
    ReadFile file;
    ASSERT_TRUE(listing->lookUp(indexOf(*listing, name), entry, &file));
    EXPECT_FALSE(entry.IsRegular);
    EXPECT_FALSE(file.isOpen());
    OpenStatus status;
    EXPECT_FALSE(listing->tryOpenFile(name, status).isOpen());
    EXPECT_EQ(status.Result, OpenResult::gone);
  }
  TSearchRec entry;
  ReadFile file;
  ASSERT_TRUE(listing->lookUp(indexOf(*listing, "y.jpg"), entry, &file));
  EXPECT_TRUE(entry.IsRegular);
  EXPECT_EQ(entry.Size, 5);
  if (!file.isOpen()) file = listing->openFile("y.jpg");
  EXPECT_EQ(readAll(file), "12345");

  char buffer[4096];
  EXPECT_LT(read(events, buffer, sizeof buffer), 0) << "the FIFO was opened";
  ::close(events);
}
#endif  // _WIN32

#ifndef _WIN32  // a Windows listing holds no handle to release
// A walk that released a folder to save its descriptor must come back to
// that very folder, or to none: not to whatever has its name by then.
TEST(DirListing, ReleasedFolderIsOpenedAgainOnlyAsTheSameFolder) {
  TempDir dir;
  writeFile(dir / "a/b/x.txt", "1");
  writeFile(dir / "a/y.txt", "22");
  std::unique_ptr<DirListing> top = openDirListing(dir / "a");
  ASSERT_NE(top, nullptr);
  std::unique_ptr<DirListing> sub = top->openFolder("b");
  ASSERT_NE(sub, nullptr);
  const auto reopened = [](const OpenStatus& status) { return status.Result == OpenResult::opened; };

  top->release();
  ASSERT_EQ(top->count(), 2u);  // the names stay
  ASSERT_TRUE(reopened(top->reopenAbove(*sub)));
  TSearchRec entry;
  ASSERT_TRUE(top->lookUp(indexOf(*top, "y.txt"), entry, nullptr));
  EXPECT_EQ(entry.Size, 2);

  top->release();
  EXPECT_TRUE(reopened(top->reopenIn(nullptr, dir / "a")));
  // Another folder by its name: not it. The sub-folder's parent still is.
  top->release();
  ASSERT_EQ(rename((dir / "a").c_str(), (dir / "a2").c_str()), 0);
  testing::makeFolders(dir / "a");
  EXPECT_EQ(top->reopenIn(nullptr, dir / "a").Result, OpenResult::gone);
  EXPECT_TRUE(reopened(top->reopenAbove(*sub)));
  EXPECT_NE(top->openFile("y.txt").isOpen(), false);

  // The sub-folder moved out: its parent is another folder now.
  top->release();
  ASSERT_EQ(rename((dir / "a2/b").c_str(), (dir / "b").c_str()), 0);
  EXPECT_EQ(top->reopenAbove(*sub).Result, OpenResult::gone);
  EXPECT_TRUE(reopened(top->reopenIn(nullptr, dir / "a2")));
  sub->release();
  EXPECT_EQ(sub->reopenIn(top.get(), "b").Result, OpenResult::gone);  // nothing there
  ASSERT_EQ(symlink("../b", (dir / "a2/b").c_str()), 0);
  EXPECT_EQ(sub->reopenIn(top.get(), "b").Result, OpenResult::gone);  // a link to it: never followed
  ASSERT_EQ(unlink((dir / "a2/b").c_str()), 0);
  ASSERT_EQ(rename((dir / "b").c_str(), (dir / "a2/b").c_str()), 0);
  ASSERT_TRUE(reopened(sub->reopenIn(top.get(), "b")));
  EXPECT_TRUE(sub->lookUp(0, entry, nullptr));
  EXPECT_EQ(entry.Name, "x.txt");
}
#endif  // _WIN32

#ifndef _WIN32  // links, descriptor limits and users; dir_listing_win32_test.cpp has the Windows cases
// Only a refusal for the permissions and a disappearance may pass for a
// folder or file that is simply not there to be read.
TEST(DirListing, FailedOpenSaysWhy) {
  TempDir dir;
  writeFile(dir / "datei", "");
  testing::makeFolders(dir / "ordner");
  testing::makeFolders(dir / "ziel");
  ASSERT_EQ(symlink("ziel", (dir / "link").c_str()), 0);
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  ASSERT_NE(listing, nullptr);
  const struct {
    const char* name;
    OpenResult folder;
  } cases[] = {{"fehlt", OpenResult::gone}, {"datei", OpenResult::gone}, {"link", OpenResult::gone},
               {"ordner", OpenResult::opened}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenStatus status;
    listing->tryOpenFolder(c.name, status);
    EXPECT_EQ(status.Result, c.folder);
  }
  OpenStatus status;
  openDirListing(dir / "fehlt", status);
  EXPECT_EQ(status.Result, OpenResult::gone);

  // No descriptor left: worth a retry, never "unreadable". Only this thread
  // opens anything meanwhile.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe);  // every descriptor from here on is out of reach
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  OpenStatus folder, file, start;
  listing->tryOpenFolder("ordner", folder);
  listing->tryOpenFile("datei", file);
  openDirListing(dir.path(), start);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(folder.Result, OpenResult::noHandles);
  EXPECT_EQ(file.Result, OpenResult::noHandles);
  EXPECT_EQ(start.Result, OpenResult::noHandles);

  // Refused for its permissions: tried by an unprivileged user, as the
  // tests run as root.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "ordner").c_str(), 0), 0);
  if (geteuid() != 0) {
    listing->tryOpenFolder("ordner", status);
    EXPECT_EQ(status.Result, OpenResult::refused);
    return;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    OpenStatus refused;
    listing->tryOpenFolder("ordner", refused);
    _exit(refused.Result == OpenResult::refused ? 0 : 1);
  }
  int exitStatus = 0;
  ASSERT_EQ(waitpid(pid, &exitStatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(exitStatus));
  if (WEXITSTATUS(exitStatus) == 2) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(exitStatus), 0);
}
#endif  // _WIN32

}  // namespace
}  // namespace orvelta

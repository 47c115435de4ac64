#pragma once

#include <QString>
#include <Qt>
#include <functional>
#include <memory>
#include <string>

#include "export/export_platform.h"
#include "window/qt/Unit1.h"
#include "window/qt/message_dialog.h"

namespace orvelta::testing {

// Shows the window as the program does and waits until it has the focus.
bool showAndActivate(TForm1& form);

// What a message box showed before it was closed.
struct SeenBox {
  bool shown = false;
  QString title;
  QString text;
  BoxIcon icon = BoxIcon::none;
};

// Answers the next message box that opens: records it, runs `inspect` on it
// and presses `key` in it (Enter by default). Keep the object alive until
// the box has come.
class BoxAnswer {
 public:
  explicit BoxAnswer(Qt::Key key = Qt::Key_Return, std::function<void(MessageDialog&)> inspect = {});
  ~BoxAnswer();
  const SeenBox& seen() const { return seen_; }

 private:
  struct Poll;
  std::unique_ptr<Poll> poll_;
  SeenBox seen_;
};

// The real file system, with a hook that runs when the walk opens a folder:
// lets a test act while a run is in progress or make it fail.
class HookedPlatform final : public ExportPlatform {
 public:
  std::function<void(const std::string& path)> onOpenListing;

  std::unique_ptr<DirListing> openListing(const std::string& path) override;
  std::unique_ptr<TableFile> newTableFile() override;
};

// The whole content of a file as UTF-8; empty when it can't be read.
QString readAll(const QString& path);

}  // namespace orvelta::testing

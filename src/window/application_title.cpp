/*
 * Derives the title from a path; the form without arguments asks Qt for the running program's,
 * which needs the application object to exist.
 */
#include "window/application_title.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace orvelta {

QString applicationTitle(const QString& executablePath) {
  QString title = QFileInfo(executablePath).fileName();
  const qsizetype dot = title.indexOf(u'.');
  if (dot >= 0) title.truncate(dot);
  // Starts at 1 to leave the first character alone: "OrvELTA.v2.exe" gives "Orvelta".
  for (qsizetype i = 1; i < title.size(); ++i) {
    const char16_t c = title[i].unicode();
    if (c >= u'A' && c <= u'Z') title[i] = QChar(c - u'A' + u'a');
  }
  return title;
}

QString applicationTitle() {
  return applicationTitle(QCoreApplication::applicationFilePath());
}

}  // namespace orvelta

/*
 * Passes Qt's executable path as UTF-8 to the overload that derives the title.
 */
#include "window/qt/application_title.h"

#include <QCoreApplication>

#include "window/form_logic.h"

namespace orvelta {

QString applicationTitle() {
  return QString::fromStdString(applicationTitle(QCoreApplication::applicationFilePath().toStdString()));
}

}  // namespace orvelta

/*
 * Builds a modal message dialog and runs it for the two free functions at the end. The constructor
 * normalises line breaks, measures the text and fixes the label's width, from which the layout
 * derives the dialog's size. Centring waits for showEvent, when that size is known. Both functions
 * keep the dialog on the stack and block in exec().
 */
#include "window/qt/message_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "window/qt/application_title.h"

namespace orvelta {
namespace {

// A null widget is allowed, so a box without a parent is measured against the primary screen.
QScreen* screenOf(const QWidget* widget) {
  if (widget != nullptr && widget->screen() != nullptr) return widget->screen();
  return QGuiApplication::primaryScreen();
}

// QLabel takes only LF as a line break.
QString displayText(const QString& text) {
  QString shown = text;
  // CR LF must go first: replacing lone CRs first would turn "a\r\nb" into "a\n\nb", with an extra
  // blank line.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(u'\r', u'\n');
  return shown;
}

}  // namespace

MessageDialog::MessageDialog(const QString& text, BoxIcon icon, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      text_(text),
      icon_(icon),
      textLabel_(new QLabel(this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)) {
  setWindowTitle(applicationTitle());
  setModal(true);

  // The platform theme's message font, not the main window's.
  const QFont messageFont = QApplication::font("QMessageBoxLabel");
  textLabel_->setFont(messageFont);
  textLabel_->setTextFormat(Qt::PlainText);
  textLabel_->setWordWrap(true);
  textLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  const QString shown = displayText(text);
  textLabel_->setText(shown);
  const int maxWidth = std::max(1, screenOf(parent)->geometry().width() / 2);
  const QRect needed = QFontMetrics(messageFont)
                           .boundingRect(QRect(0, 0, maxWidth, 0), Qt::TextWordWrap | Qt::AlignLeft, shown);
  // On a 1920-pixel-wide screen the limit is 960: text measured at 300 gets 302, text at 959 is
  // capped at 960.
  textLabel_->setFixedWidth(std::min(maxWidth, std::max(needed.width() + 2, 1)));

  okButton_->setDefault(true);  // Enter presses it; Escape rejects the dialog
  okButton_->setMinimumWidth(75);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

  auto* content = new QHBoxLayout;
  content->setSpacing(12);
  if (icon == BoxIcon::error) {
    auto* iconLabel = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    iconLabel->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
    iconLabel->setAlignment(Qt::AlignTop);
    content->addWidget(iconLabel, 0, Qt::AlignTop);
  }
  content->addWidget(textLabel_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addStretch(1);

  auto* box = new QVBoxLayout(this);
  box->addLayout(content);
  box->addSpacing(8);
  box->addLayout(buttons);
  // Ties the dialog to its layout's size hint, so the user can't resize it.
  box->setSizeConstraint(QLayout::SetFixedSize);
}

void MessageDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QRect screenArea = screenOf(this)->availableGeometry();
  // rect() is in the dialog's own coordinates, so its centre is the offset from top-left corner to
  // middle.
  move(screenArea.center() - rect().center());
  okButton_->setFocus(Qt::OtherFocusReason);
}

// The result of exec() is ignored: OK, Escape and the close box all count as the same.
void showMessageBox(QWidget* parent, const QString& text) {
  MessageDialog box(text, BoxIcon::none, parent);
  box.exec();
}

void showErrorBox(QWidget* parent, const QString& text) {
  MessageDialog box(text, BoxIcon::error, parent);
  box.exec();
}

}  // namespace orvelta

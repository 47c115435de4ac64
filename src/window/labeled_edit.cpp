/*
 * Pairs a line edit with a label above it and turns Qt's focus events into entered() and exited()
 * signals.
 */
#include "window/labeled_edit.h"

#include <QFocusEvent>
#include <algorithm>

namespace orvelta {
namespace {

constexpr int kLabelHeight = 13;
constexpr int kLabelGap = 3;

// Switching windows or opening a popup, such as the context menu, also moves the focus, but the
// user hasn't left the field then.
bool movesBetweenControls(Qt::FocusReason reason) {
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

LabeledEdit::LabeledEdit(const QString& label, QWidget* parent)
    : QLineEdit(parent), label_(new QLabel(label, parent)) {}

void LabeledEdit::place(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
  const int labelHeight = std::max(kLabelHeight, label_->fontMetrics().height());
  // The label is the parent's child, not the field's, so it needs placing separately: top 24 and
  // height 13 put it at 8.
  label_->setGeometry(left, top - kLabelGap - labelHeight, label_->sizeHint().width(), labelHeight);
}

void LabeledEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);  // selects the whole text when tabbed into
  if (movesBetweenControls(event->reason())) emit entered();
}

void LabeledEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (movesBetweenControls(event->reason())) emit exited();
}

}  // namespace orvelta

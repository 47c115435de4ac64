#include "window/qt/labeled_edit.h"

#include <QFocusEvent>
#include <QValidator>
#include <algorithm>

namespace orvelta {
namespace {

constexpr int kLabelHeight = 13;
constexpr int kLabelGap = 3;

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

// Cuts inserted text off at its first line break, keeping what stood after
// the insertion. The caret stands behind the inserted text when this runs.
class SingleLine final : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& text, int& caret) const override {
    const auto first = std::find_if(text.cbegin(), text.cend(), isLineBreak);
    if (first == text.cend()) return Acceptable;
    const int cut = static_cast<int>(first - text.cbegin());
    if (caret > cut) {
      text.remove(cut, caret - cut);
      caret = cut;
    }
    text.removeIf(isLineBreak);
    caret = std::min(caret, static_cast<int>(text.size()));
    return Acceptable;
  }
};

bool movesBetweenControls(Qt::FocusReason reason) {
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

LabeledEdit::LabeledEdit(const QString& label, QWidget* parent)
    : QLineEdit(parent), label_(new QLabel(label, parent)) {
  setValidator(new SingleLine(this));
}

void LabeledEdit::place(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
  const int labelHeight = std::max(kLabelHeight, label_->fontMetrics().height());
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

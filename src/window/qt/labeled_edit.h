#pragma once

#include <QLabel>
#include <QLineEdit>

namespace orvelta {

// A single-line edit field with its label above it: the label starts at the
// field's left edge and ends 3 pixels above its top edge.
//
// Like the platform's single-line fields, it takes no line break: text pasted
// into it is cut off at its first one. (A line break as column separator would
// split every row of the photo table.)
//
// entered() and exited() come when the keyboard focus moves onto the field
// or away from it to another control. The focus leaving with the whole window
// (another program activated, a message box opened) or for a context menu
// raises neither: the field is still the window's current control.
class LabeledEdit : public QLineEdit {
  Q_OBJECT

 public:
  LabeledEdit(const QString& label, QWidget* parent);

  QLabel* label() const { return label_; }

  // Places the field and its label; the label keeps the height of its font's
  // text and at least 13 pixels.
  void place(int left, int top, int width, int height);

 signals:
  void entered();
  void exited();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QLabel* label_;
};

}  // namespace orvelta

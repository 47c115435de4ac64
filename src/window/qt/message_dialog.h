#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace orvelta {

enum class BoxIcon { none, error };

// The program's modal message box: titled with the application title, the
// text in the system's message font word-wrapped to at most half the screen
// width, one "OK" button that Enter and Escape also press, centred on the
// screen.
class MessageDialog : public QDialog {
  Q_OBJECT

 public:
  MessageDialog(const QString& text, BoxIcon icon, QWidget* parent);

  // The text as given; lines are separated by CR LF.
  const QString& text() const { return text_; }
  BoxIcon icon() const { return icon_; }
  QLabel* textLabel() const { return textLabel_; }
  QPushButton* okButton() const { return okButton_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString text_;
  BoxIcon icon_;
  QLabel* textLabel_;
  QPushButton* okButton_;
};

// Shows the message box and returns when the user has closed it.
void showMessageBox(QWidget* parent, const QString& text);

// The default error box: the message box with the error icon, for an error
// that escaped an event handler. `text` is shown as given.
void showErrorBox(QWidget* parent, const QString& text);

}  // namespace orvelta

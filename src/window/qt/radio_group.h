#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

namespace orvelta {

// A titled group of radio items stacked in one column, sharing the group's
// height evenly. One item is always selected; the user can move the
// selection but never clear it.
class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  RadioGroup(const QString& title, const QStringList& items, int selected, QWidget* parent);

  int itemIndex() const { return buttons_->checkedId(); }
  QRadioButton* item(int index) const;
  int itemCount() const { return static_cast<int>(buttons_->buttons().size()); }

 signals:
  // The user selected another item, with the mouse or an arrow key.
  // Clicking the item already selected raises nothing.
  void selectionChanged();

 private:
  void keepTabStopOnSelection();

  QButtonGroup* buttons_;
};

}  // namespace orvelta

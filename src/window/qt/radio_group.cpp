#include "window/qt/radio_group.h"

#include <QVBoxLayout>

namespace orvelta {

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int selected, QWidget* parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 0, 8, 2);
  column->setSpacing(0);
  for (int index = 0; index < items.size(); ++index) {
    auto* button = new QRadioButton(items[index], this);
    buttons_->addButton(button, index);
    column->addWidget(button, 1);
  }
  if (QAbstractButton* initial = buttons_->button(selected)) initial->setChecked(true);
  keepTabStopOnSelection();
  // idClicked also comes for a click on the item already selected; a change
  // of selection is the one toggle that turns an item on.
  connect(buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (!checked) return;
    keepTabStopOnSelection();
    emit selectionChanged();
  });
}

// Tab enters the group at its selected item; Qt alone would stop at the
// first item until one of them has had the focus.
void RadioGroup::keepTabStopOnSelection() {
  for (QAbstractButton* button : buttons_->buttons()) {
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

QRadioButton* RadioGroup::item(int index) const {
  return static_cast<QRadioButton*>(buttons_->button(index));
}

}  // namespace orvelta

/*
 * Offers the fixed choices of a minutes item as a list whose row numbers are indexes into the
 * item's options. The table is the controller's whole view and asks it for counts, cells and
 * selections. A choice is written straight to the item, with no Save step.
 */
#include "Classes/character/KxSettingsTimePickerWithOptionsVC.h"

#include "KxMarketing/UI/KxPurrvoUtils.h"

KxSettingsTimePickerWithOptionsVC::KxSettingsTimePickerWithOptionsVC(std::shared_ptr<KxSettingsItemTimeInMinutes> item)
    : item_(std::move(item)) {}

void KxSettingsTimePickerWithOptionsVC::loadView() {
    auto table = std::make_shared<ui::TableView>(
        ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()),
        ui::TableViewStyle::Grouped);
    setView(table);
    // The controller must already be owned by a shared_ptr here. The table gets weak pointers, so
    // it does not keep its own controller alive.
    auto self = std::dynamic_pointer_cast<KxSettingsTimePickerWithOptionsVC>(shared_from_this());
    table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
}

void KxSettingsTimePickerWithOptionsVC::viewDidLoad() {
    setTitle(item_ ? item_->subViewTitle().value_or("") : "");
}

int KxSettingsTimePickerWithOptionsVC::numberOfRowsInSection(ui::TableView&, int) {
    // Without an item the list is empty, so the table has no row to ask for or select; the cell
    // and selection methods rely on this, since they use the item unchecked.
    return item_ ? static_cast<int>(item_->optionItems().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> KxSettingsTimePickerWithOptionsVC::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                            ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    }
    const auto& options = item_->optionItems();
    // The label is set on every call, because a reused cell still carries the text of the row it
    // showed before.
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(options.size()))
        cell->textLabel()->setText(
            KxSettingsItemTimeInMinutes::getStringForValue(options[static_cast<size_t>(indexPath.row)]));
    return cell;
}

void KxSettingsTimePickerWithOptionsVC::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    const auto& options = item_->optionItems();
    // The row is checked against the options as they are now, before it is used as an index.
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(options.size()))
        item_->setValue(options[static_cast<size_t>(indexPath.row)]);
}

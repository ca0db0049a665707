/*
 * An empty footer ends the list, replacing a footer set earlier.
 */
#include "shell/UITableView+line.h"

void setExtraCellLineHidden(ui::TableView& tableView) {
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clearColor());
  tableView.setTableFooterView(footer);
}

#pragma once
// UITableView(line): list screens hide the separator lines of the empty rows below their last row.
#include "platform/ui/table_view.h"

// Gives the table a new empty footer view with a clear background, so that no separator lines
// show below the last row.
void setExtraCellLineHidden(ui::TableView& tableView);

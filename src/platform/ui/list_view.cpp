#include "platform/ui/list_view.h"

#include "platform/ui/kit_base.h"

#include <QHeaderView>
#include <QMouseEvent>

ListView::ListView(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(26);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ListView::insert_column(std::optional<int> position, int width, const Text& title,
                             const ColumnFont& font) {
    int at = columnCount();
    if (position && *position >= 1 && *position <= columnCount()) at = *position - 1;
    QTableWidgetItem blank;
    blank.setFont(kit_font(font.face, font.pixel_height, font.bold));
    blank.setForeground(colour_of(font.colour));
    blank_cells_.insert(blank_cells_.begin() + at, blank);
    insertColumn(at);
    setHorizontalHeaderItem(at, new QTableWidgetItem(qstring_of(title)));
    setColumnWidth(at, width);
    setColumnHidden(at, width <= 0);
}

int ListView::append_row() {
    insertRow(rowCount());
    return rowCount();
}

void ListView::set_cell(int row, int column, const Text& text) {
    if (row < 1 || row > rowCount() || column < 1 || column > columnCount()) return;
    if (QTableWidgetItem* cell = item(row - 1, column - 1)) {
        cell->setText(qstring_of(text));
        return;
    }
    // Made whole before it goes into the table, so that the table tells its views once.
    QTableWidgetItem* cell = static_cast<std::size_t>(column) <= blank_cells_.size()
                                 ? blank_cells_[column - 1].clone()
                                 : new QTableWidgetItem;
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cell->setText(qstring_of(text));
    setItem(row - 1, column - 1, cell);
}

Text ListView::cell(int row, int column) const {
    const QTableWidgetItem* cell = item(row - 1, column - 1);
    return cell ? text_of(cell->text()) : Text();
}

void ListView::delete_all_rows() { setRowCount(0); }

void ListView::refresh() { viewport()->update(); }

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableWidget::mouseDoubleClickEvent(event);
    QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid())
        fire(row_double_clicked_, index.row() + 1, index.column() + 1);
}

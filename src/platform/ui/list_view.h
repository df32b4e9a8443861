// A multi-column list view. Rows and columns count from 1; each column has its own font
// and text colour, and a column of width 0 is hidden.
#pragma once

#include "platform/text.h"
#include "platform/ui/fonts.h"

#include <QTableWidget>
#include <functional>
#include <optional>
#include <vector>

struct ColumnFont {
    Text face;
    int pixel_height = 12;
    bool bold = false;
    ColourRef colour = 0;
};

class ListView : public QTableWidget {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    // Inserts a column before the given one, or after the last when position is not given
    // or lies past the last column.
    void insert_column(std::optional<int> position, int width, const Text& title,
                       const ColumnFont& font);
    // Appends an empty row and returns its number.
    int append_row();
    // Cells outside the list are neither written nor read (reading gives the empty text).
    void set_cell(int row, int column, const Text& text);
    Text cell(int row, int column) const;
    void delete_all_rows();
    void refresh();

    // Raised by a double-click of the left button on a row, with the row's number and the
    // column's; never for the empty area below the rows.
    void on_row_double_clicked(std::function<void(int row, int column)> handler) {
        row_double_clicked_ = std::move(handler);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // For each column, an empty cell in the column's font and colour: new cells are copies.
    std::vector<QTableWidgetItem> blank_cells_;
    std::function<void(int, int)> row_double_clicked_;
};

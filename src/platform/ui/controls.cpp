#include "platform/ui/controls.h"

#include "platform/ui/kit_base.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

Label::Label(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

Text Label::gbk_text() const { return text_of(text()); }

void Label::set_gbk_text(const Text& text) {
    setText(qstring_of(text));
    update_tooltip(fit());
}

void Label::set_one_line(bool one_line) {
    one_line_ = one_line;
    setWordWrap(!one_line);
    update_tooltip(fit());
    update();
}

// Lays the text out as the label paints it whole (lines on whole pixels, the font's leading
// between them) and keeps the lines that fit the contents rectangle; the first line always
// counts as fitting. Laying out stops at the first line that does not fit. A line too wide
// for the rectangle (one long word) is elided, and so is the last line shown when text is
// left out after it.
Label::Fit Label::fit() const {
    const QRectF area = contentsRect();
    const qreal leading = fontMetrics().leading();
    // No line shows more characters than it has pixels: only so many are laid out, however
    // long the text.
    const int rows = one_line_ ? 1 : int(area.height()) / std::max(1, fontMetrics().lineSpacing()) + 1;
    qsizetype at_most = qsizetype(rows) * (std::max(0, int(area.width())) + 1);
    if (at_most < this->text().size() && this->text().at(at_most - 1).isHighSurrogate()) --at_most;
    QString text = this->text().left(at_most);
    bool left_out = text.size() < this->text().size();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(one_line_ ? QTextOption::NoWrap : QTextOption::WordWrap);
    layout.setTextOption(option);
    Fit fit;
    std::vector<bool> too_wide;
    qreal top = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        top = std::ceil(top + leading);
        if (!fit.lines.empty() && (one_line_ || top + line.height() > area.height())) {
            left_out = true;
            break;
        }
        QString shown = text.mid(line.textStart(), line.textLength());
        while (!shown.isEmpty() && shown.back().isSpace()) shown.chop(1);  // the break
        fit.lines.push_back({shown, top});
        too_wide.push_back(line.naturalTextWidth() > area.width());
        fit.height = top + line.height();
        top = fit.height;
    }
    layout.endLayout();

    for (std::size_t i = 0; i < fit.lines.size(); ++i) {
        const bool ends_short = left_out && i + 1 == fit.lines.size();
        if (!ends_short && !too_wide[i]) continue;
        QString& shown = fit.lines[i].text;
        shown = fontMetrics().elidedText(ends_short ? shown + QChar(0x2026) : shown, Qt::ElideRight, int(area.width()));
        fit.whole = false;
    }
    return fit;
}

QStringList Label::shown_lines() const {
    QStringList lines;
    for (const Line& line : fit().lines) lines.append(line.text);
    return lines;
}

// Qt takes a tooltip that looks like markup for rich text: the text goes into it escaped, so
// that it shows as it stands, spaces and line breaks included.
void Label::update_tooltip(const Fit& fit) {
    const QString whole = fit.whole ? QString() : text();
    if (whole == tooltip_of_) return;
    tooltip_of_ = whole;
    setToolTip(whole.isEmpty() ? whole : "<p style=\"white-space:pre-wrap\">" + whole.toHtmlEscaped() + "</p>");
}

// A text that shows whole is painted by QLabel, in the skin's colours for every state; a
// shortened one line by line, placed in the contents rectangle by the label's alignment.
void Label::paintEvent(QPaintEvent* event) {
    const Fit shown = fit();
    update_tooltip(shown);
    if (shown.whole) return QLabel::paintEvent(event);

    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRectF area = contentsRect();
    qreal offset = 0;
    if (alignment() & Qt::AlignBottom) offset = area.height() - shown.height;
    else if (!(alignment() & Qt::AlignTop)) offset = (area.height() - shown.height) / 2;
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    for (const Line& line : shown.lines) {
        const QRectF place(area.left(), area.top() + offset + line.top, area.width(), fontMetrics().height());
        style()->drawItemText(&painter, place.toAlignedRect(), horizontal | Qt::AlignTop, palette(), isEnabled(),
                              line.text, foregroundRole());
    }
}

void Label::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update_tooltip(fit());
}

void Label::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) update_tooltip(fit());
}

void Label::on_left_button_up(std::function<void(int, int)> handler) {
    left_button_up_ = std::move(handler);
    setProperty("link", bool(left_button_up_));
    setCursor(left_button_up_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rect().contains(at))
        fire(left_button_up_, at.x(), at.y());
}

Button::Button(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] { fire(click_); });
}

Text EditBox::gbk_text() const { return text_of(text()); }
void EditBox::set_gbk_text(const Text& text) { setText(qstring_of(text)); }

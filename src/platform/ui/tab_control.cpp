#include "platform/ui/tab_control.h"

#include "platform/ui/kit_base.h"

#include <QStackedWidget>
#include <QTabBar>

TabControl::TabControl(QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)), pages_(new QStackedWidget(this)) {
    pages_->setObjectName("pages");
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->raise();
    connect(bar_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

QWidget* TabControl::add_tab(const Text& title) {
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("page%1").arg(pages_->count() + 1));
    pages_->addWidget(page);
    bar_->addTab(qstring_of(title));
    fit_bar();
    return page;
}

int TabControl::tab_count() const { return bar_->count(); }

QWidget* TabControl::page(int tab) const {
    return tab >= 1 && tab <= tab_count() ? pages_->widget(tab - 1) : nullptr;
}

int TabControl::current_tab() const { return bar_->currentIndex() + 1; }

void TabControl::set_current_tab(int tab) {
    if (tab >= 1 && tab <= tab_count()) bar_->setCurrentIndex(tab - 1);
}

void TabControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    pages_->setGeometry(rect());
    fit_bar();
}

void TabControl::fit_bar() { bar_->setGeometry(0, 0, width(), bar_->sizeHint().height()); }

// A tab control whose pages cover the whole control, tab bar included, so that controls on
// a page are placed relative to the tab control itself. Tabs count from 1.
#pragma once

#include "platform/text.h"

#include <QWidget>

class QStackedWidget;
class QTabBar;

class TabControl : public QWidget {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);

    // Adds a tab at the end and returns its page, the parent for the tab's controls.
    QWidget* add_tab(const Text& title);
    int tab_count() const;
    // The page of a tab, or nullptr when there is no such tab.
    QWidget* page(int tab) const;
    QTabBar* tab_bar() const { return bar_; }

    // The current tab, 0 when there is none.
    int current_tab() const;
    // Shows that tab; a number outside 1 to tab_count() changes nothing.
    void set_current_tab(int tab);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit_bar();

    QTabBar* bar_;
    QStackedWidget* pages_;
};

// For the benchmarks that play a stream in a child process: the platform, the program's own
// road to the player window, and answers of scripts run in a page.
#pragma once

#include "app/main_window.h"
#include "app/player_window.h"
#include "platform/gbk.h"
#include "platform/ui/browser_box.h"
#include "platform/ui/list_view.h"
#include "platform/ui/window.h"
#include "support/wait_until.h"

#include <QFile>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>
#include <string>

// The player window's size, and its player's as the window gives it.
constexpr int player_window_width = 822, player_window_height = 490;
constexpr int player_width = player_window_width - 15, player_height = player_window_height - 35;

// Before the QApplication: the platform is offscreen unless QT_QPA_PLATFORM or DISPLAY says
// otherwise (run under xvfb-run for X11), and the browser engine is prepared.
inline void prepare_player_child() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepare_browser_engine();
}

// A plain view set to play as the player window does, of its size, shown.
inline void set_up_plain_view(QWebEngineView& view) {
    view.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    view.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    view.resize(player_window_width, player_window_height);
    view.show();
}

// Writes page to the file and shows the file in the view; true once it has loaded.
inline bool show_page_file(QWebEngineView& view, const QString& file_name, const QByteArray& page) {
    QFile file(file_name);
    if (!file.open(QIODevice::WriteOnly) || file.write(page) < 0) return false;
    file.close();
    bool loaded = false;
    const auto connection = QObject::connect(&view, &QWebEngineView::loadFinished, [&] { loaded = true; });
    view.setUrl(QUrl::fromLocalFile(file_name));
    const bool done = wait_until([&] { return loaded; }, 30000);
    QObject::disconnect(connection);
    return done;
}

// The main window with a stream row for url, double-clicked: the player window opens, waits
// a second and navigates to the player page. Gives the player's page; null when none opened.
inline QWebEnginePage* open_player_window(const std::string& url) {
    start_window_kit();
    load_main_window();
    auto* streams = main_window.control<ListView>("lbk云播地址");
    const int row = streams->append_row();
    streams->set_cell(row, 2, "示例云"_gbk);
    streams->set_cell(row, 3, Text(url));
    on_stream_activated(row, 0);
    auto* box = player_window.control<BrowserBox>(QStringLiteral("超文本浏览框1"));
    return box ? box->view()->page() : nullptr;
}

// The value of script in the page's main world; invalid when it gives none (undefined) or no
// answer comes within 5 s. A later answer goes into state of its own.
inline QVariant page_value(QWebEnginePage* page, const QString& script) {
    struct Answer {
        QVariant value;
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant& v) {
        answer->value = v;
        answer->done = true;
    });
    return wait_until([&] { return answer->done; }, 5000) ? answer->value : QVariant();
}

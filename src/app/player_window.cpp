#include "app/player_window.h"

#include "app/detail.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "app/player_page.h"
#include "app/road.h"
#include "app/wait_with_events.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/rt.h"
#include "platform/ui/browser_box.h"
#include "platform/ui/kit_base.h"
#include "platform/ui/list_view.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

const QString browser_name = QStringLiteral("超文本浏览框1");

// The window's own icon, one image of 128 x 128 pixels: a play sign on a dark tile.
QIcon player_icon() {
    QPixmap image(128, 128);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2B, 0x2F, 0x3A));
    painter.drawRoundedRect(QRectF(4, 4, 120, 120), 24, 24);
    painter.setBrush(QColor(0xF2, 0xF2, 0xF2));
    const QPointF play[] = {{46, 32}, {46, 96}, {100, 64}};
    painter.drawPolygon(play, 3);
    return QIcon(image);
}

void build_player_window(Window& window) {
    window.set_outer_geometry({50, 50, 822, 490});
    window.set_caption("正在播放"_gbk);
    window.setWindowIcon(player_icon());
    add_control<BrowserBox>(&window, browser_name, {-12, -17, 3000, 3000});
    window.on_created(on_player_loaded);
    window.on_activated(on_player_activated);
    window.on_size_changed(on_player_resized);
}

// A stream as its row showed it when it was double-clicked.
struct ClickedStream {
    Text title, source, address;
};

PlayerPageWatch page_watch;

void play_stream(const ClickedStream& stream) {
    // A fresh load's page build (size-changed) belongs to this step.
    road().run_raised_at_once([] { rt_load_window(player_window, nullptr, false); });
    if (road().stopped()) return;
    if (Window* window = player_window.window())
        window->set_caption("正在播放:"_gbk + stream.title + " " + stream.source +
                            " 播放异常重试几次即可.请勿相信视频内的广告!"_gbk);
    play_url = stream.address;
    show_player_page(play_url);
}

}  // namespace

WindowDefinition player_window("player_window", build_player_window);

void on_stream_activated(int row, int) {
    auto* streams = main_window.control<ListView>("lbk云播地址");
    if (row < 1 || !streams || row > streams->rowCount()) return;
    const ClickedStream stream{title_of_streams(), streams->cell(row, 2), streams->cell(row, 3)};
    road().take(Errand::stream, [stream] { play_stream(stream); });
}

void watch_player_page(PlayerPageWatch watch) { page_watch = std::move(watch); }

void show_player_page(const Text& url) {
    Window* window = player_window.window();
    player_height = (window ? window->outer_height() : 0) - 35;
    player_width = (window ? window->outer_width() : 0) - 15;
    const Text page = player_page(url, player_height, player_width);
    const Bytes bytes = rt_to_bytes(page);
    rt_write_file(flash_page_path, {bytes});
    if (page_watch.written) page_watch.written(page);
    wait_with_events(1000);
    if (road().stopped()) return;
    // The window may have closed, or closed and opened anew, while the wait went on.
    if (auto* box = player_window.control<BrowserBox>(browser_name)) {
        browser_navigate(*box, flash_page_path);
        if (page_watch.navigated) page_watch.navigated();
    }
}

void on_player_loaded() {}

void on_player_activated() {}

void on_player_resized() {
    road().take(Errand::player_page, [] {
        if (player_window.window()) show_player_page(play_url);  // not when closed while it waited
    });
}

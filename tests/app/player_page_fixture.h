// The player page as the player window writes it, shown in a real browser box, with a
// loopback HTTPS server that sends no CORS header; shared by the player's playback tests.
#pragma once

#include "app/player_page.h"
#include "platform/gbk.h"
#include "platform/ui/browser_box.h"
#include "support/browser_page.h"
#include "support/test_https_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// What the page shows in place of its embed.
inline const QString player_state = QStringLiteral(R"(JSON.stringify((function () {
    var video = document.querySelector('video');
    var notice = document.querySelector('.florvane-failure');
    var loading = document.querySelector('.florvane-loading');
    var box = video.parentElement.getBoundingClientRect();
    var covered = notice ? notice.getBoundingClientRect() : null;
    return {
        time: video.currentTime,
        frame: video.readyState >= 2,
        controls: video.controls,
        loading: !!loading && loading.offsetWidth > 0 && getComputedStyle(loading).visibility === 'visible',
        source: video.currentSrc.split(':')[0],
        notice: notice ? notice.textContent : '',
        covers: !!covered && covered.left === box.left && covered.top === box.top &&
                covered.width === box.width && covered.height === box.height && box.width === 807
    };
})()))");

class PlayerPlayback : public testing::Test {
protected:
    void SetUp() override {
        box_.resize(822, 490);
        box_.show();
    }

    // Writes the player page for url (GBK) as the player window does and shows it.
    void play(const Text& url) {
        ASSERT_TRUE(load_page(box_, dir_.filePath("VNTR_Flash.html"), player_page(url, 455, 807).str()));
    }
    QJsonObject state() { return evaluate(box_, player_state); }
    bool plays() {
        return wait_until([&] { return state()["time"].toDouble() > 1.0; }, 30000);
    }

    TestHttpsServer server_{serve_sample_stream};
    QTemporaryDir dir_;
    BrowserBox box_;
};

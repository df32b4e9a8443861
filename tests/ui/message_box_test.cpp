#include "platform/gbk.h"
#include "platform/ui/controls.h"
#include "platform/ui/kit_base.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "widget_test_main.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

int owner_clicks = 0;

WindowDefinition owner_window("owner", [](Window& window) {
    window.setGeometry(50, 50, 400, 300);
    add_control<Button>(&window, "button", {20, 60, 100, 40})->on_click([] { ++owner_clicks; });
});

class MessageBoxTest : public testing::Test {
protected:
    void SetUp() override {
        owner_clicks = 0;
        rt_load_window(owner_window);
    }
    void TearDown() override { close_window(owner_window.window()); }

    static QWidget* open_box() { return QApplication::activeModalWidget(); }
};

TEST_F(MessageBoxTest, ClosesItselfAfterItsTimeCountingDownTheSecondsInItsCaption) {
    QStringList captions;
    QElapsedTimer clock;
    qint64 seen_at = -1;  // when the box was first seen: showing it may take long on a busy machine
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        QWidget* box = open_box();
        if (box && seen_at < 0) seen_at = clock.elapsed();
        if (box && (captions.isEmpty() || captions.back() != box->windowTitle())) captions << box->windowTitle();
    });
    sampler.start(50);

    clock.start();
    show_message_box("提示 :"_gbk, "未搜索到,或者网络异常,请重试或者换关键字!"_gbk, owner_window.window(), 2200);
    const qint64 took = clock.elapsed();

    EXPECT_GE(took, 2200);
    ASSERT_GE(seen_at, 0);
    EXPECT_LT(took - seen_at, 3000);
    EXPECT_EQ(open_box(), nullptr);
    EXPECT_EQ(captions, (QStringList{"提示 : (3)", "提示 : (2)", "提示 : (1)"}));
}

TEST_F(MessageBoxTest, IsModalShowsPlainTextAndClosesByItsButton) {
    bool checked = false;
    QTimer::singleShot(100, [&] {
        QWidget* box = open_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), owner_window.window());
        EXPECT_EQ(box->findChild<Label*>("text")->text(), "<b>不是粗体</b>");

        // A click on the owner's button through the window system is refused.
        Button* button = owner_window.control<Button>("button");
        QPoint at = button->mapTo(owner_window.window(), button->rect().center());
        QTest::mouseClick(owner_window.window()->windowHandle(), Qt::LeftButton, {}, at);
        checked = true;
        QTest::mouseClick(box->findChild<Button*>("ok"), Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    show_message_box("提示 :"_gbk, "<b>不是粗体</b>"_gbk, owner_window.window(), 10000);
    EXPECT_TRUE(checked);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(owner_clicks, 0);

    // Once the box has closed, the owner takes clicks again.
    Button* button = owner_window.control<Button>("button");
    QTest::mouseClick(owner_window.window()->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(owner_window.window(), button->rect().center()));
    EXPECT_EQ(owner_clicks, 1);
}

TEST_F(MessageBoxTest, WithoutATimeItWaitsForTheUser) {
    QString caption;
    QTimer::singleShot(1200, [&] {
        caption = open_box()->windowTitle();
        open_box()->close();
    });
    show_message_box("提示 :"_gbk, "x"_gbk, nullptr, 0);
    EXPECT_EQ(caption, "提示 :");
}

}  // namespace

#include "platform/ui/message_box.h"

#include "platform/ui/controls.h"
#include "platform/ui/kit_base.h"
#include "platform/ui/skin_frame.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

class TimedMessageBox : public QDialog {
public:
    TimedMessageBox(const Text& caption, const Text& text, QWidget* owner, int time_ms)
        : QDialog(owner), caption_(qstring_of(caption)), time_ms_(time_ms) {
        setObjectName("message_box");
        setAttribute(Qt::WA_StyledBackground);
        setWindowTitle(caption_);
        resize(360, 170);
        new SkinFrame(this, false);

        auto* message = add_control<Label>(this, "text", {20, SkinFrame::title_height + 14, 320, 70});
        message->set_gbk_text(text);
        message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* ok = add_control<Button>(this, "ok", {260, 126, 80, 30});
        ok->setText(QString::fromUtf8("确定"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);

        if (time_ms_ > 0) {
            countdown_.setSingleShot(true);
            countdown_.setTimerType(Qt::PreciseTimer);
            connect(&countdown_, &QTimer::timeout, this, &TimedMessageBox::tick);
            clock_.start();
            tick();
        }
    }

private:
    // Shows the remaining whole seconds and wakes again when that number changes, or closes
    // the box when the time is up.
    void tick() {
        qint64 remaining = time_ms_ - clock_.elapsed();
        if (remaining <= 0) {
            done(Rejected);
            return;
        }
        qint64 seconds = (remaining + 999) / 1000;
        setWindowTitle(QStringLiteral("%1 (%2)").arg(caption_).arg(seconds));
        countdown_.start(int(remaining - (seconds - 1) * 1000));
    }

    QString caption_;
    int time_ms_;
    QElapsedTimer clock_;
    QTimer countdown_;
};

}  // namespace

void show_message_box(const Text& caption, const Text& text, QWidget* owner, int time_ms) {
    QPointer<TimedMessageBox> box = new TimedMessageBox(caption, text, owner, time_ms);
    box->exec();
    delete box;
}

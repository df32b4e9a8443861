#include "platform/ui/flash_standin.h"

#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

const QString script_name = QStringLiteral("florvane-flash-standin");

QByteArray resource(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace

void install_flash_standin(QWebEngineProfile* profile) {
    Q_INIT_RESOURCE(flash_standin);
    if (!profile->scripts()->find(script_name).isEmpty()) return;
    QWebEngineScript script;
    script.setName(script_name);
    script.setSourceCode(QString::fromUtf8(resource(QStringLiteral(":/florvane/hls.min.js")) + "\n" +
                                           resource(QStringLiteral(":/florvane/flash_standin.js"))));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    profile->scripts()->insert(script);
}

#include "platform/ui/shell.h"

#include "platform/ui/kit_base.h"

#include <QDesktopServices>
#include <QUrl>

void shell_open_url(const Text& address) {
    QUrl url(qstring_of(address), QUrl::StrictMode);
    if (url.isValid() && !url.isRelative()) QDesktopServices::openUrl(url);
}

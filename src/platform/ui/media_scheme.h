// The florvane-http and florvane-https URL schemes: the browser fetches stream playlists, keys
// and segments through them, and the application does the HTTP work (on the media transfer
// loop, platform/media_transfers.h, with TLS verified as for every other request). A page that names
// florvane-https://host/x gets what https://host/x serves, whatever CORS headers the host
// sends or leaves out, and no more than a browser would fetch itself: only http and https,
// no port a browser refuses, redirects handed back to the browser so that it follows them
// (and resolves relative addresses against where it landed). Bodies stream through as they
// arrive; a request the browser cancels ends its transfer.
#pragma once

#include <QByteArray>

class QUrl;
class QWebEngineProfile;

// The User-Agent of media requests: the one a current desktop Chrome sends.
extern const QByteArray media_user_agent;

// Registers the schemes with the browser engine. Must run before the QApplication exists.
void register_media_schemes();

// Installs the handler of both schemes on the profile (once; a second call does nothing).
void install_media_schemes(QWebEngineProfile* profile);

// True for an http or https address with a host whose port a browser would connect to
// (Chromium refuses a fixed list of ports of other protocols: mail, FTP, IRC, ...).
bool media_reachable(const QUrl& address);

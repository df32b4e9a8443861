// The florvane-http and florvane-https URL schemes: the browser fetches stream playlists, keys
// and segments through them, and the application does the HTTP work (on the media transfer
// loop, platform/media_transfers.h, with TLS verified as for every other request). A page that names
// florvane-https://host/x gets what https://host/x serves, whatever CORS headers the host
// sends or leaves out, and no more than a browser would fetch itself: only http and https,
// no port a browser refuses, redirects handed back to the browser so that it follows them
// (and resolves relative addresses against where it landed). Bodies stream through as they
// arrive; a request the browser cancels ends its transfer.
//
// The player page first asks for a stream's address as a playlist, and plays it in the video
// element when the answer is none. That request carries `playlist_check_accept` as its Accept
// header; its answer streams through a small buffer, and once its first bytes show that it is
// no playlist its transfer ends, so that a large video costs its host little for the check.
// The browser then gets nothing more of it, and the page gives it up, as it decides from the
// same bytes.
#pragma once

#include <QByteArray>

#include <string_view>

class QUrl;
class QWebEngineProfile;

// The User-Agent of media requests: the one a current desktop Chrome sends.
extern const QByteArray media_user_agent;

// The Accept header of the player page's playlist check (one a page may send without asking
// the scheme first).
extern const QByteArray playlist_check_accept;

// What an answer's Content-Type and the first bytes of its body show, as the player page
// tells a playlist: by a playlist type, or by "#EXTM3U" after blanks (white space and byte
// order marks) within its first 1024 characters. `no_playlist` only where the page must
// decide so too, whatever the bytes' character set: a type that names a charset other than
// UTF-8, or a first character past the blanks that is not ASCII, leaves it to the page
// (`playlist`).
enum class PlaylistSign { unknown_yet, playlist, no_playlist };
PlaylistSign playlist_sign(std::string_view content_type, std::string_view start);

// Registers the schemes with the browser engine. Must run before the QApplication exists.
void register_media_schemes();

// Installs the handler of both schemes on the profile (once; a second call does nothing).
void install_media_schemes(QWebEngineProfile* profile);

// True for an http or https address with a host whose port a browser would connect to
// (Chromium refuses a fixed list of ports of other protocols: mail, FTP, IRC, ...).
bool media_reachable(const QUrl& address);

// The florvane-http and florvane-https URL schemes: the browser fetches stream playlists, keys
// and segments through them, and the application does the HTTP work (off the user-interface
// thread, with TLS verified as for every other request). A page that names
// florvane-https://host/x gets what https://host/x serves, whatever CORS headers the host
// sends or leaves out.
#pragma once

class QWebEngineProfile;

// Registers the schemes with the browser engine. Must run before the QApplication exists.
void register_media_schemes();

// Installs the handler of both schemes on the profile (once; a second call does nothing).
void install_media_schemes(QWebEngineProfile* profile);

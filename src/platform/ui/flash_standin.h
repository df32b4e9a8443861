// The stand-in for the Flash video player: a script injected into every page the browser box
// shows, which turns each Flash embed into an HTML5 video playing the embed's stream.
#pragma once

class QWebEngineProfile;

// Adds the stand-in (hls.js and the embed replacement) to the profile's scripts, once.
void install_flash_standin(QWebEngineProfile* profile);

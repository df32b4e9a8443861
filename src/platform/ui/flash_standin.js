// Stands in for the Flash video player: every embed of type application/x-shockwave-flash
// becomes a <video> with the usual controls, in a box of the embed's width and height, that
// plays the embed's `video` flash variable: a playlist through hls.js (loaded before this
// script), any other answer (a progressive file) through the video element itself.
// Everything is fetched through the florvane-http(s) schemes, whose handler in the
// application does the HTTP work, so a stream host that sends no CORS header plays too.
// The player shows that it loads until the first frame, and a notice in the video's place
// when the stream cannot be played.
(function () {
  'use strict';

  var FLASH_TYPE = 'application/x-shockwave-flash';
  var PLAYLIST_MARK = '#EXTM3U';
  var PLAYLIST_TYPE = /^\s*(application\/(vnd\.apple\.mpegurl|x-mpegurl)|audio\/(x-)?mpegurl)\s*(;|$)/i;
  // How much of an answer's start may pass before the playlist mark, in characters.
  var PLAYLIST_MARK_WITHIN = 1024;
  // The Accept header that marks the playlist check to the application, which then ends the
  // transfer as soon as the first bytes show what answersPlaylist shows: no playlist.
  var PLAYLIST_CHECK_ACCEPT = 'application/vnd.apple.mpegurl, */*';

  // Flash decoded its variables as form data: '+' is a space and %XX sequences are the
  // UTF-8 bytes of a character. A malformed sequence stays as it stands.
  function decodeFlashValue(value) {
    return value.replace(/\+/g, ' ').replace(/(%[0-9A-Fa-f]{2})+/g, function (run) {
      try {
        return decodeURIComponent(run);
      } catch (e) {
        return run;
      }
    });
  }

  // The flash variables as name -> value; the first occurrence of a name wins.
  function flashVariables(flashvars) {
    var variables = {};
    (flashvars || '').split('&').forEach(function (pair) {
      if (pair === '') return;
      var eq = pair.indexOf('=');
      var name = decodeFlashValue(eq < 0 ? pair : pair.slice(0, eq));
      var value = eq < 0 ? '' : decodeFlashValue(pair.slice(eq + 1));
      if (!Object.prototype.hasOwnProperty.call(variables, name)) variables[name] = value;
    });
    return variables;
  }

  function isWebAddress(address) {
    return /^https?:\/\//i.test(address);
  }

  function isApplicationAddress(address) {
    return /^florvane-https?:\/\//i.test(address);
  }

  // Characters outside ASCII as the percent-escaped bytes of their UTF-8, in every part of
  // the address, as Flash sent them (the page's own charset would otherwise escape a query).
  // Everything else, escapes already there included, stays as it is.
  var utf8 = new TextEncoder();
  function escapeOutsideAscii(address) {
    return address.replace(/[^\x00-\x7f]+/g, function (run) {
      var escaped = '';
      utf8.encode(run).forEach(function (byte) {
        escaped += (byte < 16 ? '%0' : '%') + byte.toString(16).toUpperCase();
      });
      return escaped;
    });
  }

  // http://host/x -> florvane-http://host/x, https://host/x -> florvane-https://host/x,
  // with characters outside ASCII escaped; null for an address of any other scheme.
  function throughApplication(address) {
    if (isWebAddress(address)) address = 'florvane-' + address.charAt(0).toLowerCase() + address.slice(1);
    return isApplicationAddress(address) ? escapeOutsideAscii(address) : null;
  }

  // A size attribute as whole pixels; what is not a positive number gives 0.
  function pixels(value) {
    var n = parseInt(value, 10);
    return isFinite(n) && n > 0 ? n : 0;
  }

  // Covers the player with the failure notice, once.
  function showFailure(player) {
    if (player.querySelector('.florvane-failure')) return;
    var notice = document.createElement('div');
    notice.className = 'florvane-failure';
    notice.textContent = '视频加载失败';
    notice.style.cssText = 'position:absolute; inset:0; display:flex; align-items:center; ' +
        'justify-content:center; background:#000; color:#ddd; font:16px sans-serif';
    player.appendChild(notice);
  }

  // Whether the answer xhr receives is a playlist: true or false once its head or its first
  // characters tell, undefined before. A failed request counts as one: hls.js reports it.
  function answersPlaylist(xhr) {
    if (xhr.readyState < 2) return undefined;
    if (xhr.status < 200 || xhr.status > 299) return true;
    if (PLAYLIST_TYPE.test(xhr.getResponseHeader('Content-Type') || '')) return true;
    if (xhr.readyState < 3) return undefined;
    var start = xhr.responseText.slice(0, PLAYLIST_MARK_WITHIN);
    var text = start.replace(/^[\ufeff\s]+/, '');
    if (text.startsWith(PLAYLIST_MARK)) return true;
    var moreMayTell = PLAYLIST_MARK.startsWith(text) && start.length < PLAYLIST_MARK_WITHIN;
    return moreMayTell && xhr.readyState < 4 ? undefined : false;
  }

  // Calls `progressive` and gives up the request as soon as the answer to xhr shows that
  // it is not a playlist.
  function watchFirstAnswer(xhr, progressive) {
    var watch = function () {
      var playlist = answersPlaylist(xhr);
      if (playlist === undefined) return;
      xhr.removeEventListener('readystatechange', watch);
      xhr.removeEventListener('progress', watch);
      if (!playlist) progressive();
    };
    xhr.addEventListener('readystatechange', watch);
    xhr.addEventListener('progress', watch);
  }

  function playProgressive(video, address) {
    video.src = throughApplication(address);
  }

  // Plays the address through hls.js, which asks for it at once as a playlist. When the
  // answer is something else, that request ends at its first bytes and the video element
  // plays the address itself (seeking by ranges).
  function playStream(video, address, failed) {
    var hls = new Hls({
      xhrSetup: function (xhr, url, context) {
        var target = throughApplication(url);
        if (target) xhr.open('GET', target, true);
        if (context.type !== 'manifest') return;
        if (target) xhr.setRequestHeader('Accept', PLAYLIST_CHECK_ACCEPT);
        watchFirstAnswer(xhr, function () {
          hls.destroy();
          playProgressive(video, address);
        });
      }
    });
    hls.on(Hls.Events.ERROR, function (event, data) {
      if (data.fatal) failed();
    });
    hls.loadSource(address);
    hls.attachMedia(video);
  }

  function play(player, video, address, loaded) {
    var failed = function () {
      loaded();
      showFailure(player);
    };
    video.addEventListener('error', failed);
    if (!isWebAddress(address)) return failed();
    address = escapeOutsideAscii(address);
    if (typeof Hls !== 'undefined' && Hls.isSupported()) playStream(video, address, failed);
    else playProgressive(video, address);
  }

  // A small turning ring in the middle of the player until the first frame shows; gives
  // what takes it away earlier.
  function showLoading(player, video) {
    var ring = document.createElement('div');
    ring.className = 'florvane-loading';
    ring.style.cssText = 'position:absolute; left:50%; top:50%; width:32px; height:32px; ' +
        'margin:-19px 0 0 -19px; border:3px solid rgba(255,255,255,0.25); border-top-color:#fff; ' +
        'border-radius:50%; pointer-events:none';
    ring.animate([{transform: 'rotate(0deg)'}, {transform: 'rotate(360deg)'}],
                 {duration: 1000, iterations: Infinity});
    player.appendChild(ring);
    var done = function () { ring.remove(); };
    video.addEventListener('loadeddata', done, {once: true});
    return done;
  }

  // The player takes the embed's place in the line as the embed did: an inline box of the
  // embed's size whose baseline is its bottom edge.
  function replaceEmbed(embed) {
    var player = document.createElement('div');
    player.style.cssText = 'display:inline-block; position:relative; vertical-align:baseline; background:#000';
    player.style.width = pixels(embed.getAttribute('width')) + 'px';
    player.style.height = pixels(embed.getAttribute('height')) + 'px';
    var video = document.createElement('video');
    video.style.cssText = 'display:block; width:100%; height:100%';
    video.autoplay = true;
    video.controls = true;
    player.appendChild(video);
    embed.replaceWith(player);
    var loaded = showLoading(player, video);
    play(player, video, flashVariables(embed.getAttribute('flashvars')).video || '', loaded);
  }

  Array.prototype.slice.call(document.getElementsByTagName('embed')).forEach(function (embed) {
    if ((embed.getAttribute('type') || '').toLowerCase() === FLASH_TYPE) replaceEmbed(embed);
  });
})();

// Stands in for the Flash video player: every embed of type application/x-shockwave-flash
// becomes a <video> with the usual controls, in a box of the embed's width and height, that
// plays the embed's `video` flash variable through hls.js (loaded before this script).
// Playlists, keys and segments are fetched through the florvane-http(s) schemes, whose
// handler in the application does the HTTP work, so a stream host that sends no CORS header
// plays too. A stream that cannot be played shows a notice in the video's place.
(function () {
  'use strict';

  var FLASH_TYPE = 'application/x-shockwave-flash';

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

  // http://host/x -> florvane-http://host/x, https://host/x -> florvane-https://host/x.
  function throughApplication(address) {
    return 'florvane-' + address.charAt(0).toLowerCase() + address.slice(1);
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

  function play(player, video, address) {
    var failed = function () { showFailure(player); };
    video.addEventListener('error', failed);
    if (!isWebAddress(address)) return failed();
    if (typeof Hls !== 'undefined' && Hls.isSupported()) {
      var hls = new Hls({
        xhrSetup: function (xhr, url) {
          if (isWebAddress(url)) xhr.open('GET', throughApplication(url), true);
        }
      });
      hls.on(Hls.Events.ERROR, function (event, data) {
        if (data.fatal) failed();
      });
      hls.loadSource(address);
      hls.attachMedia(video);
    } else {
      video.src = throughApplication(address);
    }
  }

  // The player takes the embed's place in the line as the embed did: an inline box of the
  // embed's size whose baseline is its bottom edge.
  function replaceEmbed(embed) {
    var player = document.createElement('div');
    player.style.cssText = 'display:inline-block; position:relative; vertical-align:baseline';
    player.style.width = pixels(embed.getAttribute('width')) + 'px';
    player.style.height = pixels(embed.getAttribute('height')) + 'px';
    var video = document.createElement('video');
    video.style.cssText = 'display:block; width:100%; height:100%';
    video.autoplay = true;
    // The controls come with the first frame: shown while nothing has loaded yet, their
    // animation held up the stream's requests in the browser.
    video.addEventListener('loadeddata', function () { video.controls = true; });
    player.appendChild(video);
    embed.replaceWith(player);
    play(player, video, flashVariables(embed.getAttribute('flashvars')).video || '');
  }

  Array.prototype.slice.call(document.getElementsByTagName('embed')).forEach(function (embed) {
    if ((embed.getAttribute('type') || '').toLowerCase() === FLASH_TYPE) replaceEmbed(embed);
  });
})();

// Stands in for the Flash video player: every embed of type application/x-shockwave-flash
// becomes a <video> of the embed's width and height that plays the embed's `video` flash
// variable through hls.js (loaded before this script). Playlists, keys and segments are
// fetched through the florvane-http(s) schemes, whose handler in the application does the
// HTTP work, so a stream host that sends no CORS header plays too.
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

  function play(video, address) {
    if (!isWebAddress(address)) return;
    if (typeof Hls !== 'undefined' && Hls.isSupported()) {
      var hls = new Hls({
        xhrSetup: function (xhr, url) {
          if (isWebAddress(url)) xhr.open('GET', throughApplication(url), true);
        }
      });
      hls.loadSource(address);
      hls.attachMedia(video);
    } else {
      video.src = throughApplication(address);
    }
  }

  function replaceEmbed(embed) {
    var video = document.createElement('video');
    video.style.width = pixels(embed.getAttribute('width')) + 'px';
    video.style.height = pixels(embed.getAttribute('height')) + 'px';
    video.autoplay = true;
    embed.replaceWith(video);
    var variables = flashVariables(embed.getAttribute('flashvars'));
    if (variables.video) play(video, variables.video);
  }

  Array.prototype.slice.call(document.getElementsByTagName('embed')).forEach(function (embed) {
    if ((embed.getAttribute('type') || '').toLowerCase() === FLASH_TYPE) replaceEmbed(embed);
  });
})();

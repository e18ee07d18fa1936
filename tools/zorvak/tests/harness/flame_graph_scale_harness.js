// Times the flame graph page of flame_graph_scale_browser_test on a large tree: a full redraw, a
// zoom in and out, and a search; records how many frames were drawn and how narrow the narrowest is.
function zvHarnessSteps() {
  'use strict';
  var h = zvHarness;
  var svg = document.getElementById('zv-flame-svg');
  var search = document.getElementById('zv-search');
  function narrowest() {
    var min = Infinity;
    svg.querySelectorAll('rect').forEach(function (r) { min = Math.min(min, +r.getAttribute('width')); });
    return min;
  }
  var root = svg.querySelector('.zv-frame[data-node="0"]');
  h.record('frames', svg.querySelectorAll('.zv-frame').length);
  h.record('others', svg.querySelectorAll('.zv-other').length);
  h.record('narrowest', narrowest().toFixed(2));
  h.record('redrawMs', h.timed(function () { h.click(root); }).toFixed(1));
  var threadFrame = svg.querySelector('.zv-frame[data-node]:not([data-node="0"])');
  h.record('zoomMs', h.timed(function () { h.click(threadFrame); }).toFixed(1));
  h.record('zoomOutMs', h.timed(function () { h.click(svg.querySelector('.zv-frame[data-node="0"]')); }).toFixed(1));
  h.record('searchMs', h.timed(function () { h.type(search, 'class7.'); }).toFixed(1));
  h.record('search.info', document.getElementById('zv-match').textContent);
  h.record('search.marked', svg.querySelectorAll('.zv-match').length);
  h.record('clearMs', h.timed(function () { h.type(search, ''); }).toFixed(1));
}

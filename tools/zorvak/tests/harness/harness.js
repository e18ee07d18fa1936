// Shared part of the report test harnesses: runs the page's own steps (zvHarnessSteps, defined by
// the page-specific harness that follows) once the report has loaded, and writes what they recorded
// into a hidden pre element (id zv-harness) as key=value lines. Any exception is recorded as "error".
var zvHarness = (function () {
  'use strict';
  var lines = [];
  function record(key, value) {
    if (Array.isArray(value)) value = value.join(' | ');
    lines.push(key + '=' + String(value).replace(/\n/g, ' '));
  }
  function click(element) {
    element.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, view: window}));
  }
  function hover(element) {
    var box = element.getBoundingClientRect();
    element.dispatchEvent(new MouseEvent('mousemove', {
      bubbles: true, view: window, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2}));
  }
  function type(input, text) {
    input.value = text;
    input.dispatchEvent(new Event('input', {bubbles: true}));
  }
  function choose(select, value) {
    select.value = value;
    select.dispatchEvent(new Event('change', {bubbles: true}));
  }
  // The time of an action up to a laid-out page: reading a box forces style and layout.
  function timed(action) {
    var start = performance.now();
    action();
    document.body.getBoundingClientRect();
    return performance.now() - start;
  }
  window.addEventListener('error', function (event) { record('error', event.message); });
  window.addEventListener('load', function () {
    record('loadMs', performance.now().toFixed(1));
    record('resources', performance.getEntriesByType('resource').length);
    try {
      zvHarnessSteps();
    } catch (e) {
      record('error', e && e.stack ? e.stack : e);
    }
    var pre = document.createElement('pre');
    pre.id = 'zv-harness';
    pre.hidden = true;
    pre.textContent = lines.join('\n');
    document.body.appendChild(pre);
  });
  return {record: record, click: click, hover: hover, type: type, choose: choose, timed: timed};
})();

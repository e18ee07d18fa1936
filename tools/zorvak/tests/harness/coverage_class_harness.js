// Reads a class page of coverage_report_browser_test: heading, source note, the methods table in
// two orders and the line table shown when the source is missing.
function zvHarnessSteps() {
  'use strict';
  var h = zvHarness;
  var methods = document.getElementById('zv-methods');
  function rows() {
    return Array.prototype.map.call(methods.tBodies[0].rows, function (r) {
      return Array.prototype.map.call(r.cells, function (c) { return c.textContent; }).join(';');
    });
  }
  h.record('heading', document.querySelector('h1').textContent);
  h.record('title', document.title);
  var note = document.getElementById('zv-source-note');
  h.record('note', note ? note.textContent : '');
  h.record('methods', rows());
  h.click(Array.prototype.filter.call(methods.tHead.rows[0].cells, function (th) { return th.textContent === 'Calls'; })[0]);
  h.record('methodsByCalls', rows());
  var lines = document.getElementById('zv-lines');
  h.record('lines', lines ? Array.prototype.map.call(lines.tBodies[0].rows, function (r) {
    return r.cells[0].textContent + ':' + r.cells[1].textContent + ':' + r.className;
  }) : '');
  h.record('injected', typeof window.zvInjected);
  h.record('elements.img', document.querySelectorAll('img').length);
}

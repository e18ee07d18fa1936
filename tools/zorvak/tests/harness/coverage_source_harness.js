// Reads a source page of coverage_report_browser_test: each line's state, hit count and text, and
// the colour each state is drawn in.
function zvHarnessSteps() {
  'use strict';
  var h = zvHarness;
  var rows = document.querySelectorAll('#zv-source tbody tr');
  var states = {'zv-covered': [], 'zv-missed': [], 'zv-nocode': []};
  var colours = {};
  var hits = [];
  Array.prototype.forEach.call(rows, function (row) {
    var line = row.cells[0].textContent;
    states[row.className].push(line);
    if (row.cells[1].textContent !== '') hits.push(line + ':' + row.cells[1].textContent);
    if (!colours[row.className]) colours[row.className] = getComputedStyle(row.cells[2]).backgroundColor;
    h.record('text.' + line, row.cells[2].textContent);
  });
  h.record('covered', states['zv-covered']);
  h.record('missed', states['zv-missed']);
  h.record('nocode', states['zv-nocode'].length);
  h.record('hits', hits);
  h.record('colour.covered', colours['zv-covered']);
  h.record('colour.missed', colours['zv-missed']);
  h.record('colour.nocode', colours['zv-nocode']);
  h.record('summary', document.getElementById('zv-summary').textContent);
  var outside = document.getElementById('zv-outside-note');
  h.record('outside', outside ? outside.textContent : '');
  h.record('elements.b', document.querySelectorAll('b').length);
}

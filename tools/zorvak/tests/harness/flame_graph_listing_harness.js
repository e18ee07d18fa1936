// Lists what a flame graph page of report_jvm_test shows: the threads, the frames of every thread
// (chosen one by one) and the method table with each method's calls.
function zvHarnessSteps() {
  'use strict';
  var h = zvHarness;
  var data = JSON.parse(document.getElementById('zv-data').textContent);
  var svg = document.getElementById('zv-flame-svg');
  var select = document.getElementById('zv-thread');
  h.record('threads', Array.prototype.map.call(select.options, function (o) { return o.textContent; }));
  Array.prototype.forEach.call(select.options, function (o) {
    if (o.value === '-1') return;
    h.choose(select, o.value);
    h.record('frames.' + o.textContent, Array.prototype.map.call(svg.querySelectorAll('.zv-frame[data-node]'), function (g) {
      return data.names[data.name[+g.getAttribute('data-node')]];
    }));
  });
  h.choose(select, '-1');
  h.record('methods', Array.prototype.map.call(document.querySelectorAll('#zv-methods tbody tr'), function (tr) {
    return tr.cells[0].textContent + ':' + tr.cells[5].textContent;
  }));
}

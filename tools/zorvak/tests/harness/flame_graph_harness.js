// Drives the flame graph page of flame_graph_browser_test: thread selection, search, zoom in and
// out, the tooltip and the method table, recording what the page shows after each step.
function zvHarnessSteps() {
  'use strict';
  var h = zvHarness;
  var data = JSON.parse(document.getElementById('zv-data').textContent);
  var svg = document.getElementById('zv-flame-svg');
  var select = document.getElementById('zv-thread');
  var search = document.getElementById('zv-search');

  function frameName(g) {
    if (g.hasAttribute('data-other')) return 'other(' + g.getAttribute('data-other') + ')';
    return data.names[data.name[+g.getAttribute('data-node')]];
  }
  function frames(selector) {
    return Array.prototype.map.call(svg.querySelectorAll(selector || '.zv-frame'), frameName).sort();
  }
  function frameNamed(name, nth) {
    var all = Array.prototype.filter.call(svg.querySelectorAll('.zv-frame'), function (g) {
      return frameName(g) === name;
    });
    all.sort(function (a, b) { return a.querySelector('rect').getAttribute('y') - b.querySelector('rect').getAttribute('y'); });
    return all[nth || 0];
  }
  function widthPerMille(g) {
    return Math.round(+g.querySelector('rect').getAttribute('width') * 1000 / +svg.getAttribute('width'));
  }
  function tableNames() {
    return Array.prototype.map.call(document.querySelectorAll('#zv-methods tbody tr'), function (tr) {
      return tr.cells[0].textContent;
    });
  }
  function tableTotals() {
    return Array.prototype.map.call(document.querySelectorAll('#zv-methods tbody tr'), function (tr) {
      return tr.cells[0].textContent + ':' + tr.cells[3].textContent;
    });
  }
  function header(key) { return document.querySelector('#zv-methods th[data-key="' + key + '"]'); }
  function threadValue(name) {
    return Array.prototype.filter.call(select.options, function (o) { return o.textContent === name; })[0].value;
  }

  h.record('threads', Array.prototype.map.call(select.options, function (o) { return o.textContent; }));
  h.record('all.frames', frames());
  h.record('table.bySelf', tableNames());
  h.click(header('name'));
  h.record('table.byName', tableNames());
  h.click(header('calls'));
  h.record('table.byCalls', tableNames());
  h.click(header('calls'));
  h.record('table.byCallsAscending', tableNames());
  h.record('table.callsSort', header('calls').getAttribute('aria-sort'));

  h.choose(select, threadValue('worker <b>1</b>'));
  h.record('worker.labels', Array.prototype.map.call(svg.querySelectorAll('text'), function (t) { return t.textContent; }));
  h.hover(svg.querySelector('.zv-frame:last-child rect'));
  h.record('worker.tooltip', Array.prototype.map.call(document.getElementById('zv-tooltip').children, function (d) {
    return d.textContent;
  }));
  h.record('injected', typeof window.zvInjected);
  h.record('elements.img', document.querySelectorAll('img').length);
  h.record('elements.b', document.querySelectorAll('b').length);

  h.choose(select, threadValue('fanout'));
  h.record('fanout.frames', frames());
  h.type(search, 'DEEP');
  h.record('fanout.deep.marked', frames('.zv-match'));
  h.record('fanout.deep.info', document.getElementById('zv-match').textContent);

  h.choose(select, threadValue('main'));
  h.record('main.frames', frames());
  h.record('main.deep.marked', frames('.zv-match'));
  h.type(search, 'leaf');
  h.record('main.leaf.marked', frames('.zv-match'));
  h.record('main.leaf.info', document.getElementById('zv-match').textContent);
  h.record('table.main', tableTotals());

  h.click(frameNamed('B.work(int)', 0));
  h.record('zoom.frames', frames());
  h.record('zoom.ancestors', frames('.zv-ancestor'));
  h.record('zoom.widths', ['B.work(int)#0', 'B.work(int)#1', 'C.leaf()#0'].map(function (key) {
    var parts = key.split('#');
    return key + ':' + widthPerMille(frameNamed(parts[0], +parts[1]));
  }));
  h.record('zoom.leaf.marked', frames('.zv-match'));
  h.record('zoom.reset.disabled', document.getElementById('zv-reset').disabled);
  h.hover(frameNamed('C.leaf()', 0).querySelector('rect'));
  h.record('zoom.tooltip', Array.prototype.map.call(document.getElementById('zv-tooltip').children, function (d) {
    return d.textContent;
  }));

  h.click(frameNamed('main', 0));
  h.record('unzoom.frames', frames());
  h.record('unzoom.reset.disabled', document.getElementById('zv-reset').disabled);
}

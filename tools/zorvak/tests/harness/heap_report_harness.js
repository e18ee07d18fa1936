// Drives the heap page of heap_report_browser_test: expanding and collapsing the dominator tree,
// paging through many children, and the path to a GC root of chosen objects.
function zvHarnessSteps() {
  'use strict';
  var h = zvHarness;
  var body = document.querySelector('#zv-dominators tbody');
  function rowText(tr) {
    if (tr.classList.contains('zv-more')) return 'more: ' + tr.textContent;
    var tag = tr.querySelector('.zv-tag');
    return '  '.repeat(+tr.getAttribute('data-depth')) + tr.querySelector('.zv-object').textContent +
        tr.querySelector('.zv-id').textContent + (tag ? ' [' + tag.textContent + ']' : '') + ';' +
        tr.cells[1].textContent + ';' + tr.cells[2].textContent + ';' + tr.cells[3].textContent;
  }
  function rows() { return Array.prototype.map.call(body.rows, rowText); }
  function row(id) { return body.querySelector('tr[data-object="' + id + '"]'); }
  function toggle(id) { h.click(row(id).querySelector('.zv-toggle')); }
  function choose(id) { h.click(row(id).querySelector('.zv-object')); }
  function path() {
    return Array.prototype.map.call(document.querySelectorAll('#zv-path-list li'), function (li) {
      return li.textContent;
    });
  }

  h.record('summary', document.getElementById('zv-summary').textContent);
  h.record('top', rows());
  toggle(1);
  toggle(3);
  toggle(4);
  toggle(5);
  h.record('expanded', rows());
  choose(6);
  h.record('path.6.note', document.getElementById('zv-path-note').textContent);
  h.record('path.6', path());
  h.record('selected', Array.prototype.map.call(body.querySelectorAll('tr.zv-selected'), function (tr) {
    return tr.getAttribute('data-object');
  }));
  toggle(1);
  h.record('collapsed', rows());

  toggle(2);
  h.record('page1.count', body.querySelectorAll('tr[data-depth="1"].zv-node').length);
  h.record('page1.more', body.querySelector('tr.zv-more').textContent);
  h.click(body.querySelector('tr.zv-more td'));
  h.record('page2.count', body.querySelectorAll('tr[data-depth="1"].zv-node').length);
  h.record('page2.more', body.querySelectorAll('tr.zv-more').length);
  var children = body.querySelectorAll('tr[data-depth="1"].zv-node');
  h.record('page2.last', rowText(children[children.length - 1]));
  h.record('page2.next', rowText(children[children.length - 1].nextSibling));

  choose(8);
  h.record('path.8.note', document.getElementById('zv-path-note').textContent);
  h.record('path.8', path());
  choose(2);
  h.record('path.2.note', document.getElementById('zv-path-note').textContent);
  choose(7);
  h.record('path.7', path());

  h.record('injected', typeof window.zvInjected);
  h.record('elements.img', document.querySelectorAll('img').length);
  // Left for the screenshot: the thread's map opened and a path shown.
  toggle(2);
  toggle(1);
  toggle(3);
  choose(4);
}

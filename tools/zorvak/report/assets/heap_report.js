// Heap page: the dominator tree held in #zv-data, shown level by level as the reader expands it
// (a page of children at a time, biggest retained size first), and the path to a GC root of the
// chosen object. Every description reaches the page through textContent, never as markup.
(function () {
  'use strict';
  var PAGE = 100;
  var data = JSON.parse(document.getElementById('zv-data').textContent);
  var texts = data.texts, shallow = data.shallow, retained = data.retained;
  var dominator = data.dominator, towardRoot = data.towardRoot, rootKind = data.rootKind;
  var N = shallow.length;
  var body = document.querySelector('#zv-dominators tbody');
  var pathNote = document.getElementById('zv-path-note');
  var pathList = document.getElementById('zv-path-list');

  var whole = 0, roots = 0, unreachable = 0, i;
  for (i = 1; i < N; i++) {
    whole += shallow[i];
    if (isRoot(i)) {
      roots++;
    } else if (towardRoot[i] === 0) {
      unreachable++;
    }
  }

  // Dominated objects of each object in compressed rows, each row biggest first.
  var order = [];
  for (i = 1; i < N; i++) order.push(i);
  order.sort(function (a, b) { return retained[b] - retained[a] || a - b; });
  var childStart = new Int32Array(N + 1);
  for (i = 1; i < N; i++) childStart[dominator[i] + 1]++;
  for (i = 0; i < N; i++) childStart[i + 1] += childStart[i];
  var childList = new Int32Array(N > 1 ? N - 1 : 0);
  var cursor = childStart.slice(0, N);
  order.forEach(function (o) { childList[cursor[dominator[o]]++] = o; });

  function isRoot(o) { return rootKind[o] !== 0; }
  function description(o) { return texts[data.description[o]]; }
  function childCount(o) { return childStart[o + 1] - childStart[o]; }
  function formatSize(bytes) {
    if (bytes < 1024) return bytes + ' B';
    var units = ['KiB', 'MiB', 'GiB', 'TiB', 'PiB'], value = bytes, unit = -1;
    do {
      value /= 1024;
      unit++;
    } while (value >= 1024 && unit < units.length - 1);
    return value.toFixed(value >= 100 ? 0 : value >= 10 ? 1 : 2) + ' ' + units[unit];
  }
  function exact(bytes) { return bytes.toLocaleString('en-US') + ' bytes'; }
  function percent(bytes) { return whole > 0 ? (bytes * 100 / whole).toFixed(2) + '%' : '-'; }
  function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function tags(o, into) {
    if (isRoot(o)) {
      into.appendChild(element('span', 'zv-tag', 'GC root: ' + texts[rootKind[o]]));
    } else if (towardRoot[o] === 0) {
      into.appendChild(element('span', 'zv-tag zv-unreachable', 'unreachable'));
    }
  }

  function count(n, one, many) { return n + ' ' + (n === 1 ? one : many); }
  document.getElementById('zv-summary').textContent =
      count(N - 1, 'object', 'objects') + ', ' + formatSize(whole) + ' in all; ' + count(roots, 'GC root', 'GC roots') +
      '; ' + count(unreachable, 'object', 'objects') + ' that no root reaches.';

  function objectRow(o, depth) {
    var tr = element('tr', 'zv-node');
    tr.setAttribute('data-object', o);
    tr.setAttribute('data-depth', depth);
    var name = element('td', 'zv-name');
    name.style.paddingLeft = (8 + depth * 18) + 'px';
    if (childCount(o) > 0) {
      var toggle = element('button', 'zv-toggle', '\u25b8');
      toggle.type = 'button';
      toggle.setAttribute('aria-expanded', 'false');
      toggle.setAttribute('aria-label', 'Show the ' + childCount(o) + ' objects it keeps alive');
      name.appendChild(toggle);
    } else {
      name.appendChild(element('span', 'zv-leaf'));
    }
    var label = element('span', 'zv-object', description(o));
    label.tabIndex = 0;
    name.appendChild(label);
    name.appendChild(element('span', 'zv-id', '#' + o));
    tags(o, name);
    tr.appendChild(name);
    var size = element('td', 'zv-num', formatSize(shallow[o]));
    size.title = exact(shallow[o]);
    tr.appendChild(size);
    var kept = element('td', 'zv-num', formatSize(retained[o]));
    kept.title = exact(retained[o]);
    tr.appendChild(kept);
    tr.appendChild(element('td', 'zv-num', percent(retained[o])));
    return tr;
  }

  // Rows for children [from, from + PAGE) of parent, placed before the row next (null: at the end).
  function showChildren(parent, depth, from, next) {
    var start = childStart[parent], end = childStart[parent + 1];
    var stop = Math.min(end, start + from + PAGE);
    var fragment = document.createDocumentFragment();
    for (var k = start + from; k < stop; k++) fragment.appendChild(objectRow(childList[k], depth));
    if (stop < end) {
      var rest = 0;
      for (k = stop; k < end; k++) rest += retained[childList[k]];
      var more = element('tr', 'zv-more');
      more.setAttribute('data-parent', parent);
      more.setAttribute('data-depth', depth);
      more.setAttribute('data-shown', stop - start);
      var cell = element('td', '', 'Show ' + Math.min(PAGE, end - stop) + ' more of ' + (end - stop) +
                         ' remaining (' + formatSize(rest) + ' retained)');
      cell.colSpan = 4;
      cell.style.paddingLeft = (8 + depth * 18) + 'px';
      more.appendChild(cell);
      fragment.appendChild(more);
    }
    body.insertBefore(fragment, next);
  }

  function expand(row) {
    var o = +row.getAttribute('data-object'), depth = +row.getAttribute('data-depth');
    showChildren(o, depth + 1, 0, row.nextSibling);
    var toggle = row.querySelector('.zv-toggle');
    toggle.setAttribute('aria-expanded', 'true');
    toggle.textContent = '\u25be';
  }

  function collapse(row) {
    var depth = +row.getAttribute('data-depth');
    while (row.nextSibling && +row.nextSibling.getAttribute('data-depth') > depth) body.removeChild(row.nextSibling);
    var toggle = row.querySelector('.zv-toggle');
    toggle.setAttribute('aria-expanded', 'false');
    toggle.textContent = '\u25b8';
  }

  function pathEntry(o) {
    var li = element('li');
    li.setAttribute('data-object', o);
    li.appendChild(element('span', 'zv-path-object', description(o) + ' #' + o));
    li.appendChild(element('span', 'zv-size', formatSize(shallow[o])));
    tags(o, li);
    return li;
  }

  function select(row) {
    var selected = body.querySelector('tr.zv-selected');
    if (selected) selected.classList.remove('zv-selected');
    row.classList.add('zv-selected');
    var o = +row.getAttribute('data-object');
    pathList.textContent = '';
    pathList.appendChild(pathEntry(o));
    if (isRoot(o)) {
      pathNote.textContent = description(o) + ' #' + o + ' is itself a GC root (' + texts[rootKind[o]] + ').';
      return;
    }
    if (towardRoot[o] === 0) {
      pathNote.textContent = 'No GC root reaches ' + description(o) + ' #' + o +
          ': it is garbage that had not been collected when the snapshot was taken.';
      return;
    }
    pathNote.textContent = 'How a GC root keeps ' + description(o) + ' #' + o +
        ' alive: each object is referred to by the one below it.';
    var at = o;
    for (var steps = 0; towardRoot[at] !== 0 && steps < N; steps++) {
      at = towardRoot[at];
      pathList.appendChild(pathEntry(at));
    }
  }

  body.addEventListener('click', function (event) {
    var row = event.target.closest('tr');
    if (!row) return;
    if (row.classList.contains('zv-more')) {
      showChildren(+row.getAttribute('data-parent'), +row.getAttribute('data-depth'),
                   +row.getAttribute('data-shown'), row);
      body.removeChild(row);
      return;
    }
    var toggle = event.target.closest('.zv-toggle');
    if (toggle) {
      if (toggle.getAttribute('aria-expanded') === 'true') {
        collapse(row);
      } else {
        expand(row);
      }
      return;
    }
    select(row);
  });
  body.addEventListener('keydown', function (event) {
    if (event.key === 'Enter' && event.target.classList.contains('zv-object')) select(event.target.closest('tr'));
  });

  showChildren(0, 0, 0, null);
})();

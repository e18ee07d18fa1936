// Flame graph page: draws the call tree held in #zv-data as SVG, one frame per node wide enough to
// see; children narrower than a pixel are drawn as one "other" frame so a huge tree stays cheap.
// Every name reaches the page through textContent, never as markup.
(function () {
  'use strict';
  var ROW = 18, MIN_WIDTH = 1, CHAR_WIDTH = 6.5, TOP_METHODS = 100;
  var SVG_NS = 'http://www.w3.org/2000/svg';

  var data = JSON.parse(document.getElementById('zv-data').textContent);
  var names = data.names, parent = data.parent, nameOf = data.name;
  var calls = data.calls, self = data.self, total = data.total;
  var N = parent.length;
  var ticksPerSecond = data.ticksPerSecond;

  // Nodes are in depth-first order, each thread a contiguous range; node 0 stands above all threads.
  var childStart = new Int32Array(N + 1);
  var i;
  for (i = 1; i < N; i++) childStart[parent[i] + 1]++;
  for (i = 0; i < N; i++) childStart[i + 1] += childStart[i];
  var childList = new Int32Array(N > 1 ? N - 1 : 0);
  var cursor = childStart.slice(0, N);
  for (i = 1; i < N; i++) childList[cursor[parent[i]]++] = i;
  var isThread = new Uint8Array(N);
  isThread[0] = 1;
  data.threads.forEach(function (range) { isThread[range[0]] = 1; });

  var flame = document.getElementById('zv-flame');
  var svg = document.getElementById('zv-flame-svg');
  var tooltip = document.getElementById('zv-tooltip');
  var search = document.getElementById('zv-search');
  var matchInfo = document.getElementById('zv-match');
  var threadSelect = document.getElementById('zv-thread');
  var resetButton = document.getElementById('zv-reset');
  var table = document.getElementById('zv-methods');

  var state = {root: 0, first: 0, end: N, zoom: 0, term: ''};
  var frames = [];  // what is drawn: {node, x, w, depth, merged, ancestor}
  var nodeMatch = new Uint8Array(N), subtreeMatch = new Uint8Array(N);

  // Three significant digits in the largest unit that keeps the value at 1 or more.
  function digits(v) { return v.toFixed(v >= 100 ? 0 : v >= 10 ? 1 : 2); }
  function formatTime(t) {
    if (!(ticksPerSecond > 0)) return t + ' ticks';
    var s = t / ticksPerSecond;
    if (s >= 1 || t === 0) return digits(s) + ' s';
    if (s >= 1e-3) return digits(s * 1e3) + ' ms';
    if (s >= 1e-6) return digits(s * 1e6) + ' \u00b5s';
    return digits(s * 1e9) + ' ns';
  }
  function percent(t) {
    var whole = total[state.root];
    return whole > 0 ? (t * 100 / whole).toFixed(2) + '%' : '-';
  }

  var colours = {};
  function colourOf(nameIndex) {
    var c = colours[nameIndex];
    if (c) return c;
    var text = names[nameIndex], h = 0;
    for (var k = 0; k < text.length; k++) h = (h * 31 + text.charCodeAt(k)) | 0;
    h = Math.abs(h);
    c = 'hsl(' + (8 + h % 44) + ',' + (70 + (h >> 6) % 20) + '%,' + (56 + (h >> 11) % 10) + '%)';
    colours[nameIndex] = c;
    return c;
  }

  // Frames of the current zoom: the chain from the view root down to the zoom node full width, then
  // the zoom node's subtree scaled to the width.
  function layout(width) {
    var out = [];
    var chain = [];
    for (var a = state.zoom; a !== state.root; a = parent[a]) chain.push(a);
    chain.push(state.root);
    chain.reverse();
    for (var d = 0; d < chain.length; d++) {
      out.push({node: chain[d], x: 0, w: width, depth: d, merged: null, ancestor: d < chain.length - 1});
    }
    var zoom = state.zoom, base = chain.length - 1;
    var scale = total[zoom] > 0 ? width / total[zoom] : 0;
    var stack = [zoom, 0, width, base];
    while (stack.length) {
      var depth = stack.pop(), limit = stack.pop(), x = stack.pop(), node = stack.pop();
      var cx = x, merged = null, mergedTotal = 0;
      for (var k = childStart[node]; k < childStart[node + 1]; k++) {
        var child = childList[k];
        var w = Math.min(total[child] * scale, limit - cx);
        if (w >= MIN_WIDTH) {
          out.push({node: child, x: cx, w: w, depth: depth + 1, merged: null, ancestor: false});
          stack.push(child, cx, cx + w, depth + 1);
          cx += w;
        } else if (total[child] > 0) {
          (merged || (merged = [])).push(child);
          mergedTotal += total[child];
        }
      }
      if (merged) {
        var ow = Math.min(mergedTotal * scale, limit - cx);
        if (ow >= MIN_WIDTH) out.push({node: -1, x: cx, w: ow, depth: depth + 1, merged: merged, ancestor: false});
      }
    }
    return out;
  }

  function label(text, w) {
    var room = Math.floor((w - 6) / CHAR_WIDTH);
    if (room < 3) return '';
    return text.length <= room ? text : text.slice(0, room - 1) + '\u2026';
  }

  function render() {
    var width = Math.max(200, Math.floor(flame.clientWidth));
    frames = layout(width);
    var maxDepth = 0;
    var fragment = document.createDocumentFragment();
    for (var f = 0; f < frames.length; f++) {
      var fr = frames[f];
      if (fr.depth > maxDepth) maxDepth = fr.depth;
      var g = document.createElementNS(SVG_NS, 'g');
      var cls = 'zv-frame';
      if (fr.ancestor) cls += ' zv-ancestor';
      if (fr.node < 0) {
        cls += ' zv-other';
        g.setAttribute('data-other', fr.merged.length);
      } else {
        g.setAttribute('data-node', fr.node);
      }
      g.setAttribute('class', cls);
      g.setAttribute('data-frame', f);
      var rect = document.createElementNS(SVG_NS, 'rect');
      rect.setAttribute('x', fr.x.toFixed(1));
      rect.setAttribute('y', fr.depth * ROW);
      rect.setAttribute('width', fr.w.toFixed(1));
      rect.setAttribute('height', ROW - 1);
      if (fr.node >= 0) rect.setAttribute('fill', colourOf(nameOf[fr.node]));
      g.appendChild(rect);
      var text = label(frameName(fr), fr.w);
      if (text) {
        var t = document.createElementNS(SVG_NS, 'text');
        t.setAttribute('x', (fr.x + 3).toFixed(1));
        t.setAttribute('y', fr.depth * ROW + ROW - 5);
        t.textContent = text;
        g.appendChild(t);
      }
      fragment.appendChild(g);
    }
    svg.setAttribute('width', width);
    svg.setAttribute('height', (maxDepth + 1) * ROW);
    svg.textContent = '';
    svg.appendChild(fragment);
    resetButton.disabled = state.zoom === state.root;
    markMatches();
  }

  function frameName(fr) {
    if (fr.node >= 0) return names[nameOf[fr.node]];
    return 'other (' + fr.merged.length + ' frames)';
  }

  // Search: a case-insensitive substring of the display name.
  var lowerNames = null;
  function runSearch() {
    var term = state.term.toLowerCase();
    nodeMatch.fill(0);
    subtreeMatch.fill(0);
    var count = 0, matchedTime = 0;
    if (term) {
      if (!lowerNames) lowerNames = names.map(function (n) { return n.toLowerCase(); });
      var nameMatch = new Uint8Array(names.length);
      for (var n = 0; n < names.length; n++) nameMatch[n] = lowerNames[n].indexOf(term) >= 0 ? 1 : 0;
      // covered: the node or an ancestor matched, so its time is already counted.
      var covered = new Uint8Array(N);
      for (var k = state.first; k < state.end; k++) {
        var p = k === state.root ? -1 : parent[k];
        var hit = nameMatch[nameOf[k]];
        if (hit) {
          nodeMatch[k] = 1;
          count++;
          if (p < 0 || !covered[p]) matchedTime += total[k];
        }
        covered[k] = hit || (p >= 0 && covered[p]) ? 1 : 0;
      }
      for (k = state.end - 1; k >= state.first; k--) {
        if (nodeMatch[k]) subtreeMatch[k] = 1;
        if (subtreeMatch[k] && k !== state.root) subtreeMatch[parent[k]] = 1;
      }
    }
    if (!term) {
      matchInfo.textContent = '';
    } else {
      matchInfo.textContent = count + (count === 1 ? ' matching frame, ' : ' matching frames, ') +
          percent(matchedTime) + ' of the time';
    }
    markMatches();
  }

  function markMatches() {
    var groups = svg.childNodes;
    for (var f = 0; f < groups.length; f++) {
      var fr = frames[f], hit = false;
      if (state.term) {
        if (fr.node >= 0) {
          hit = nodeMatch[fr.node] === 1;
        } else {
          for (var m = 0; m < fr.merged.length && !hit; m++) hit = subtreeMatch[fr.merged[m]] === 1;
        }
      }
      groups[f].classList.toggle('zv-match', hit);
    }
  }

  function zoomTo(node) {
    state.zoom = node;
    tooltip.hidden = true;
    render();
  }

  function frameAt(target) {
    var g = target && target.closest ? target.closest('.zv-frame') : null;
    return g ? frames[+g.getAttribute('data-frame')] : null;
  }

  svg.addEventListener('click', function (event) {
    var fr = frameAt(event.target);
    if (!fr) return;
    if (fr.node >= 0) {
      zoomTo(fr.node);
    } else {
      zoomTo(parent[fr.merged[0]]);
    }
  });

  svg.addEventListener('mousemove', function (event) {
    var fr = frameAt(event.target);
    if (!fr) {
      tooltip.hidden = true;
      return;
    }
    var lines;
    if (fr.node >= 0) {
      var node = fr.node;
      lines = [names[nameOf[node]], 'Calls: ' + calls[node],
               'Self: ' + formatTime(self[node]) + ' (' + percent(self[node]) + ')',
               'Total: ' + formatTime(total[node]) + ' (' + percent(total[node]) + ')'];
    } else {
      var sum = 0, selfSum = 0, callSum = 0;
      fr.merged.forEach(function (m) { sum += total[m]; selfSum += self[m]; callSum += calls[m]; });
      lines = [frameName(fr) + ' too narrow to draw', 'Calls: ' + callSum,
               'Self: ' + formatTime(selfSum) + ' (' + percent(selfSum) + ')',
               'Total: ' + formatTime(sum) + ' (' + percent(sum) + ')'];
    }
    tooltip.textContent = '';
    lines.forEach(function (line, k) {
      var div = document.createElement('div');
      if (k === 0) div.className = 'zv-tip-name';
      div.textContent = line;
      tooltip.appendChild(div);
    });
    tooltip.hidden = false;
    var x = event.clientX + 14, y = event.clientY + 14;
    if (x + tooltip.offsetWidth > window.innerWidth) x = Math.max(0, event.clientX - tooltip.offsetWidth - 8);
    if (y + tooltip.offsetHeight > window.innerHeight) y = Math.max(0, event.clientY - tooltip.offsetHeight - 8);
    tooltip.style.left = x + 'px';
    tooltip.style.top = y + 'px';
  });
  svg.addEventListener('mouseleave', function () { tooltip.hidden = true; });

  search.addEventListener('input', function () {
    state.term = search.value.trim();
    runSearch();
  });
  resetButton.addEventListener('click', function () { zoomTo(state.root); });
  document.addEventListener('keydown', function (event) {
    if (event.key === 'Escape' && event.target !== search) zoomTo(state.root);
  });

  // The thread selector: all threads, or one thread's range.
  (function () {
    var all = document.createElement('option');
    all.value = '-1';
    all.textContent = 'All threads (' + data.threads.length + ')';
    threadSelect.appendChild(all);
    data.threads.forEach(function (range, t) {
      var option = document.createElement('option');
      option.value = String(t);
      option.textContent = names[nameOf[range[0]]];
      threadSelect.appendChild(option);
    });
  })();
  threadSelect.addEventListener('change', function () {
    var t = +threadSelect.value;
    if (t < 0) {
      state.root = 0;
      state.first = 0;
      state.end = N;
    } else {
      state.root = data.threads[t][0];
      state.first = data.threads[t][0];
      state.end = data.threads[t][1];
    }
    state.zoom = state.root;
    render();
    runSearch();
    buildTable();
  });

  // Methods of the selected view by self time. A method's total counts each outermost call only, so
  // recursion does not count the same time twice.
  var tableSort = {key: 'self', descending: true};
  var tableRows = [];
  function buildTable() {
    var M = names.length;
    var selfBy = new Float64Array(M), totalBy = new Float64Array(M), callsBy = new Float64Array(M);
    var onPath = new Int32Array(M), seen = new Uint8Array(M), used = [];
    var path = [];
    for (var k = state.first; k < state.end; k++) {
      var p = k === state.root ? -1 : parent[k];
      while (path.length && path[path.length - 1] !== p) {
        var done = path.pop();
        if (!isThread[done]) onPath[nameOf[done]]--;
      }
      path.push(k);
      if (isThread[k]) continue;
      var n = nameOf[k];
      onPath[n]++;
      if (!seen[n]) {
        seen[n] = 1;
        used.push(n);
      }
      selfBy[n] += self[k];
      callsBy[n] += calls[k];
      if (onPath[n] === 1) totalBy[n] += total[k];
    }
    used.sort(function (a, b) { return selfBy[b] - selfBy[a] || (names[a] < names[b] ? -1 : 1); });
    tableRows = used.slice(0, TOP_METHODS).map(function (n) {
      return {name: names[n], self: selfBy[n], total: totalBy[n], calls: callsBy[n]};
    });
    document.getElementById('zv-methods-caption').textContent =
        'Top ' + tableRows.length + ' of ' + used.length + ' methods by self time';
    drawTable();
  }

  function drawTable() {
    var key = tableSort.key, sign = tableSort.descending ? -1 : 1;
    var rows = tableRows.slice();
    rows.sort(function (a, b) {
      var c = key === 'name' ? (a.name < b.name ? -1 : a.name > b.name ? 1 : 0) : a[key] - b[key];
      return sign * c || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
    });
    var body = table.tBodies[0];
    body.textContent = '';
    rows.forEach(function (r) {
      var tr = document.createElement('tr');
      [[r.name, 'zv-name'], [formatTime(r.self), 'zv-num'], [percent(r.self), 'zv-num'],
       [formatTime(r.total), 'zv-num'], [percent(r.total), 'zv-num'], [String(r.calls), 'zv-num']]
          .forEach(function (cell) {
            var td = document.createElement('td');
            td.className = cell[1];
            td.textContent = cell[0];
            tr.appendChild(td);
          });
      body.appendChild(tr);
    });
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th) {
      var sorted = th.getAttribute('data-key') === key;
      th.setAttribute('aria-sort', sorted ? (tableSort.descending ? 'descending' : 'ascending') : 'none');
    });
  }
  table.tHead.addEventListener('click', function (event) {
    var th = event.target.closest('th');
    if (!th) return;
    var key = th.getAttribute('data-key');
    if (key === tableSort.key) {
      tableSort.descending = !tableSort.descending;
    } else {
      tableSort.key = key;
      tableSort.descending = key !== 'name';
    }
    drawTable();
  });

  var resizePending = false;
  window.addEventListener('resize', function () {
    if (resizePending) return;
    resizePending = true;
    requestAnimationFrame(function () {
      resizePending = false;
      render();
    });
  });

  render();
  buildTable();
})();

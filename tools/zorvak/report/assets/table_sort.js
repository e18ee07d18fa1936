// Sortable tables of the static report pages: a click on a header that has data-sort orders the body
// rows by that column, ascending first and reversed by the next click. A cell's data-value is the
// key when present ("num" columns compare it as a number), otherwise its text. Ties keep their order.
(function () {
  'use strict';
  function keyOf(cell, numeric) {
    var value = cell.getAttribute('data-value');
    if (value === null) value = cell.textContent;
    return numeric ? parseFloat(value) : value;
  }
  Array.prototype.forEach.call(document.querySelectorAll('table.zv-sortable'), function (table) {
    var headers = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(headers, function (th, column) {
      if (!th.hasAttribute('data-sort')) return;
      th.tabIndex = 0;
      function sort() {
        var numeric = th.getAttribute('data-sort') === 'num';
        var descending = th.getAttribute('aria-sort') === 'ascending';
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        rows.sort(function (a, b) {
          var x = keyOf(a.cells[column], numeric), y = keyOf(b.cells[column], numeric);
          var c = x < y ? -1 : x > y ? 1 : 0;
          return descending ? -c : c;
        });
        rows.forEach(function (row) { body.appendChild(row); });
        Array.prototype.forEach.call(headers, function (other) {
          if (other.hasAttribute('data-sort')) other.setAttribute('aria-sort', 'none');
        });
        th.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
      }
      th.addEventListener('click', sort);
      th.addEventListener('keydown', function (event) {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          sort();
        }
      });
    });
  });
})();
